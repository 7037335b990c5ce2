#pragma once

#include <QCoroTask>

class QObject;

namespace quillmer {

class CancellationToken;

// Time as the engine's waits see it: a monotonic "now", a blocking sleep for worker threads and a
// suspending sleep for coroutines on the GUI thread. Back-offs, polling, deadlines, speed windows
// and the rate limiter all go through it, so tests can run them in virtual time.
class WaitClock {
public:
    virtual ~WaitClock() = default;

    // Seconds on a monotonic scale; only differences between two readings mean anything.
    virtual double monotonic() const = 0;
    // Blocks the calling thread for `seconds`; with tokens, returns early once one is cancelled.
    virtual void sleep(double seconds, const CancellationToken* token, const CancellationToken* other = nullptr) = 0;
    // Suspends the calling coroutine for `seconds` while its event loop goes on.
    virtual QCoro::Task<> sleepAsync(double seconds) = 0;
    // The same, but ends early when `owner` is destroyed, so a coroutine sleeping for an object
    // that goes away resumes (and can end) instead of waiting for good. Resumed from the
    // destruction, the coroutine must touch nothing of `owner`.
    virtual QCoro::Task<> sleepAsync(double seconds, QObject* owner) = 0;

    // Real time: the steady clock and real sleeps.
    static WaitClock& system();
};

} // namespace quillmer
