#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace quillmer {

// A suspending wait that ends when its time is up or when `owner` is destroyed, whichever comes
// first. The owner's end resumes the coroutine at once, from inside the owner's destruction (so
// the coroutine must touch nothing of it), without the event loop having to run again: a model
// that goes at quit leaves no coroutine suspended for good. (QCoro's signal awaiter cannot do
// this: it hears the signal through a queued call addressed to the watched object itself, which
// the dying object drops with its other posted events, and its time limit goes with the same
// object, so it would never resume.)
// Await it as a named local: g++ 12 destroys twice a temporary made inside a `co_await`.
class OwnerBoundSleep {
public:
    OwnerBoundSleep(QObject* owner, std::chrono::milliseconds duration);
    OwnerBoundSleep(const OwnerBoundSleep&) = delete;
    OwnerBoundSleep& operator=(const OwnerBoundSleep&) = delete;

    // What `co_await` works with: a handle on this wait, so the compiler may copy it freely while
    // the timer and the connection stay where they are.
    class Awaiter {
    public:
        explicit Awaiter(OwnerBoundSleep& sleep)
            : m_sleep(&sleep)
        {
        }
        bool await_ready() const noexcept { return m_sleep->m_owner.isNull(); }
        void await_suspend(std::coroutine_handle<> waiting) { m_sleep->suspend(waiting); }
        void await_resume() const noexcept {}

    private:
        OwnerBoundSleep* m_sleep;
    };
    Awaiter operator co_await() & noexcept { return Awaiter(*this); }

private:
    void suspend(std::coroutine_handle<> waiting);
    void wake();

    QPointer<QObject> m_owner;
    std::chrono::milliseconds m_duration;
    // Both wake-ups are addressed to the timer, which lives exactly as long as the wait.
    QTimer m_timer;
    QMetaObject::Connection m_ownerGone;
    std::coroutine_handle<> m_waiting;
};

} // namespace quillmer
