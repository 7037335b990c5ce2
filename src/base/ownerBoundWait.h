#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>
#include <type_traits>

namespace quillmer {

// A suspending wait that also ends the moment the object it is bound to is destroyed: either a
// wait for one emission of a signal (bound to the sender, optionally with a time limit) or a
// sleep (bound to an owner). The object's end resumes the coroutine at once, from inside the
// object's destruction (so the coroutine must touch nothing of it), without the event loop having
// to run again: a wait on an object that goes leaves no coroutine suspended for good, and its
// frame does not leak at quit. (QCoro's signal awaiter cannot do this: it hears the signal
// through a queued call addressed to the watched object, which the dying object drops with its
// other posted events, and its time limit goes with the same object.)
// A signal is heard through a queued call addressed to this wait's own timer, as QCoro's is, so
// the coroutine never runs inside the sender's emission. `co_await` yields whether the signal
// came (never, for a sleep).
// Await it as a named local: g++ 12 destroys twice a temporary made inside a `co_await`.
class OwnerBoundWait {
public:
    template <class Sender, class Signal>
    requires std::is_member_function_pointer_v<Signal>
    OwnerBoundWait(Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : m_object(sender)
        , m_timeout(timeout)
    {
        if (!sender)
            return;
        m_heard = QObject::connect(
            sender, signal, &m_timer, [this] { wake(true); }, Qt::QueuedConnection);
        watchObject();
    }
    // A sleep of `duration` that ends early when `owner` is destroyed.
    OwnerBoundWait(QObject* owner, std::chrono::milliseconds duration);
    OwnerBoundWait(const OwnerBoundWait&) = delete;
    OwnerBoundWait& operator=(const OwnerBoundWait&) = delete;

    // What `co_await` works with: a handle on this wait, so the compiler may copy it freely while
    // the timer and the connections stay where they are.
    class Awaiter {
    public:
        explicit Awaiter(OwnerBoundWait& wait)
            : m_wait(&wait)
        {
        }
        bool await_ready() const noexcept { return m_wait->m_ended || m_wait->m_object.isNull(); }
        void await_suspend(std::coroutine_handle<> waiting) { m_wait->suspend(waiting); }
        bool await_resume() const noexcept { return m_wait->m_came; }

    private:
        OwnerBoundWait* m_wait;
    };
    Awaiter operator co_await() & noexcept { return Awaiter(*this); }

private:
    void watchObject();
    void suspend(std::coroutine_handle<> waiting);
    void wake(bool came);

    QPointer<QObject> m_object;
    std::optional<std::chrono::milliseconds> m_timeout;
    // Every wake-up is addressed to the timer, which lives exactly as long as the wait.
    QTimer m_timer;
    QMetaObject::Connection m_heard;
    QMetaObject::Connection m_objectGone;
    std::coroutine_handle<> m_waiting;
    bool m_ended = false;
    bool m_came = false;
};

} // namespace quillmer
