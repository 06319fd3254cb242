#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

namespace platform {

// The deferred private messages a component posts to itself (what a hidden
// window with posted messages gave on Windows). Messages are delivered from the
// owning thread's event loop in the order they were posted, never inside the
// Post call itself, and those still queued are dropped when the queue is
// destroyed, so nothing reaches a component that is gone.
class PostedMessages final : public QObject {
public:
    using Handler = std::function<void(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)>;

    explicit PostedMessages(Handler handler);
    ~PostedMessages() override;

    PostedMessages(const PostedMessages&) = delete;
    PostedMessages& operator=(const PostedMessages&) = delete;

    void Post(unsigned msg, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

protected:
    bool event(QEvent* e) override;

private:
    Handler handler_;
};

}  // namespace platform
