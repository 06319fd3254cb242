#pragma once

// Objects let go of from inside their own callbacks (a connect in its Done,
// a put in its reply, a session in its link's call): kept until the next
// turn of the event loop, then destroyed in the order retired (a put before
// the session whose channel it writes on).

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace ssh {

class RetiredObjects {
public:
    RetiredObjects() {
        bury_.setSingleShot(true);
        bury_.setInterval(0);
        QObject::connect(&bury_, &QTimer::timeout, [this] { Bury(); });
    }
    ~RetiredObjects() { Bury(); }

    RetiredObjects(const RetiredObjects&) = delete;
    RetiredObjects& operator=(const RetiredObjects&) = delete;

    template <typename Pointer>
    void Add(Pointer object) {
        if (!object) return;
        retired_.emplace_back(std::move(object));
        bury_.start();
    }
    // Destroys them now.
    void Bury() {
        // One destroyed may retire another: taken out first.
        std::vector<std::shared_ptr<void>> retired = std::move(retired_);
        retired_.clear();
        for (std::shared_ptr<void>& object : retired) object.reset();
    }

private:
    std::vector<std::shared_ptr<void>> retired_;
    QTimer bury_;
};

}  // namespace ssh
