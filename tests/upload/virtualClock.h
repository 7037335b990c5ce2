#pragma once

#include "base/clock.h"
#include "upload/waitClock.h"

#include <QDateTime>

#include <mutex>
#include <vector>

namespace quillmer::test {

// Virtual time for the engine's waits: a sleep returns at once and moves time forward by its
// length (a sleep on a cancelled token is skipped). Also the wall clock, counted from a fixed date.
class VirtualClock final : public WaitClock, public Clock {
public:
    double monotonic() const override;
    void sleep(double seconds, const CancellationToken* token, const CancellationToken* other = nullptr) override;
    QCoro::Task<> sleepAsync(double seconds) override;
    QCoro::Task<> sleepAsync(double seconds, QObject* owner) override;
    QDateTime now() const override;

    void advance(double seconds);
    // Each coroutine sleep moves time on by this many times its length (1 by default), so a long
    // deadline passes in few polls.
    void setAsyncSleepStretch(double stretch);
    // Every sleep so far, in order, in seconds.
    std::vector<double> sleeps() const;
    double slept() const;

private:
    mutable std::mutex m_mutex;
    double m_monotonic = 1000.0;
    double m_asyncStretch = 1.0;
    std::vector<double> m_sleeps;
};

} // namespace quillmer::test
