/*
 * Bridges the library's window callbacks to Qt. post() recovers the port from the window pointer
 * and queues the handler onto the receiver's thread. The target functions write and read the
 * context's window and message atomically, and NotifyTakeover swaps them in and back.
 */
#include "engine/notify.h"

namespace qmr::app {

NotifyPort::NotifyPort(QObject* receiver, Handler handler) : receiver_(receiver), handler_(std::move(handler))
{
    raw_.base.post = &NotifyPort::post;
    raw_.self = this;
}

void NotifyPort::post(QmrWindow* w, uint32_t message, uintptr_t, intptr_t)
{
    // The cast holds because base is Raw's first member.
    NotifyPort* self = reinterpret_cast<Raw*>(w)->self;
    // Runs on the receiver's thread.
    QMetaObject::invokeMethod(
        self->receiver_, [self, message] { self->handler_(message); }, Qt::QueuedConnection);
}

void setNotifyTarget(FlshContext* ctx, QmrWindow* window, uint32_t message)
{
    __atomic_store_n(&ctx->notifyMessage, message, __ATOMIC_RELEASE);
    __atomic_store_n(&ctx->notifyWindow, window, __ATOMIC_RELEASE);
}

QmrWindow* notifyWindowOf(const FlshContext* ctx) { return __atomic_load_n(&ctx->notifyWindow, __ATOMIC_ACQUIRE); }
uint32_t notifyMessageOf(const FlshContext* ctx) { return __atomic_load_n(&ctx->notifyMessage, __ATOMIC_ACQUIRE); }

void NotifyTakeover::take(FlshContext* ctx, QmrWindow* window, uint32_t message)
{
    // A null context is ignored, and so is a second take while one is held, so the saved target
    // stays the one found first.
    if (!ctx || ctx_) return;
    ctx_ = ctx;
    savedWindow_ = notifyWindowOf(ctx);
    savedMessage_ = notifyMessageOf(ctx);
    setNotifyTarget(ctx, window, message);
}

void NotifyTakeover::restore()
{
    // The context is cleared after restoring, so the destructor never restores twice.
    if (!ctx_) return;
    setNotifyTarget(ctx_, savedWindow_, savedMessage_);
    ctx_ = nullptr;
}

}  // namespace qmr::app
