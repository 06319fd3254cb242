/*
 * Turns a posted triple of numbers into a Qt event of a private type and, when the event loop
 * returns it to event(), hands the numbers to the handler.
 */
#include "platform/core/posted_messages.h"

#include <QCoreApplication>
#include <QEvent>

namespace platform {
namespace {

const QEvent::Type kPostedMessageType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessageEvent final : QEvent {
    PostedMessageEvent(unsigned m, std::intptr_t w, std::intptr_t l)
        : QEvent(kPostedMessageType), msg(m), wParam(w), lParam(l) {}
    unsigned msg;
    std::intptr_t wParam;
    std::intptr_t lParam;
};

}  // namespace

PostedMessages::PostedMessages(Handler handler) : handler_(std::move(handler)) {}

// QObject's destructor removes the events still posted to this object.
PostedMessages::~PostedMessages() = default;

void PostedMessages::Post(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    // On the heap, because Qt owns a posted event and deletes it after delivery.
    QCoreApplication::postEvent(this, new PostedMessageEvent(msg, wParam, lParam));
}

bool PostedMessages::event(QEvent* e) {
    // This check is what makes the cast below valid.
    if (e->type() != kPostedMessageType) return QObject::event(e);
    const auto* m = static_cast<PostedMessageEvent*>(e);
    if (handler_) handler_(m->msg, m->wParam, m->lParam);
    return true;
}

}  // namespace platform
