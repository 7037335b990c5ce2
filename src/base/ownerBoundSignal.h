#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>

namespace quillmer {

// A suspending wait for one emission of a signal, which also ends when the sender is destroyed
// or, when a time limit is given, when the time is up. The sender's end resumes the coroutine at
// once, from inside the sender's destruction (so the coroutine must touch nothing of it), without
// the event loop having to run again: a wait on an object that goes leaves no coroutine suspended
// for good. (QCoro's signal awaiter cannot do this: it hears the signal through a queued call
// addressed to the watched object, which the dying object drops with its other posted events.)
// The signal is heard through a queued call addressed to this wait's own timer, as QCoro's is, so
// the coroutine never runs inside the sender's emission. `co_await` yields whether the signal came.
// Await it as a named local: g++ 12 destroys twice a temporary made inside a `co_await`.
class OwnerBoundSignal {
public:
    template <class Sender, class Signal>
    OwnerBoundSignal(Sender* sender, Signal signal,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : m_sender(sender)
        , m_timeout(timeout)
    {
        m_timer.setSingleShot(true);
        if (!sender)
            return;
        m_heard = QObject::connect(
            sender, signal, &m_timer, [this] { wake(true); }, Qt::QueuedConnection);
        m_senderGone = QObject::connect(
            sender, &QObject::destroyed, &m_timer, [this] { wake(false); }, Qt::DirectConnection);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { wake(false); });
    }
    OwnerBoundSignal(const OwnerBoundSignal&) = delete;
    OwnerBoundSignal& operator=(const OwnerBoundSignal&) = delete;

    // What `co_await` works with: a handle on this wait, so the compiler may copy it freely while
    // the timer and the connections stay where they are.
    class Awaiter {
    public:
        explicit Awaiter(OwnerBoundSignal& wait)
            : m_wait(&wait)
        {
        }
        bool await_ready() const noexcept { return m_wait->m_ended || m_wait->m_sender.isNull(); }
        void await_suspend(std::coroutine_handle<> waiting) { m_wait->suspend(waiting); }
        bool await_resume() const noexcept { return m_wait->m_came; }

    private:
        OwnerBoundSignal* m_wait;
    };
    Awaiter operator co_await() & noexcept { return Awaiter(*this); }

private:
    void suspend(std::coroutine_handle<> waiting);
    void wake(bool came);

    QPointer<QObject> m_sender;
    std::optional<std::chrono::milliseconds> m_timeout;
    // Every wake-up is addressed to the timer, which lives exactly as long as the wait.
    QTimer m_timer;
    QMetaObject::Connection m_heard;
    QMetaObject::Connection m_senderGone;
    std::coroutine_handle<> m_waiting;
    bool m_ended = false;
    bool m_came = false;
};

} // namespace quillmer
