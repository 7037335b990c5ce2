/*
 * Simulates time for tests: sleeps are recorded and added to a counter instead of blocking. The
 * coroutine sleeps scale their length, pass it to the plain sleep, then yield once to the event
 * loop. Wall time is computed from the same counter, so both clocks move together. One mutex
 * guards the counter, the stretch and the sleep list.
 */
#include "virtualClock.h"

#include "base/ownerBoundWait.h"
#include "upload/cancellationToken.h"

#include <QCoroTimer>

#include <numeric>

namespace quillmer::test {

namespace {
const QDateTime kWallStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
} // namespace

double VirtualClock::monotonic() const
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

void VirtualClock::sleep(double seconds, const CancellationToken* token, const CancellationToken* other)
{
    // A cancelled sleep leaves no record and moves no time.
    if ((token && token->isCancelled()) || (other && other->isCancelled()))
        return;
    std::lock_guard lock(m_mutex);
    m_sleeps.push_back(seconds);
    // Zero and negative lengths are recorded but never turn time back; only advance() can do that.
    if (seconds > 0)
        m_monotonic += seconds;
}

QCoro::Task<> VirtualClock::sleepAsync(double seconds)
{
    double stretch = 1.0;
    {
        std::lock_guard lock(m_mutex);
        // Copied in its own scope because sleep() locks the same non-recursive mutex; still
        // holding it there would deadlock.
        stretch = m_asyncStretch;
    }
    // The stretched length is what gets recorded: 3 s at a stretch of 10 adds 30 to sleeps() and
    // slept().
    sleep(seconds * stretch, nullptr);
    // Let queued events run, as a real wait would.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<> VirtualClock::sleepAsync(double seconds, QObject* owner)
{
    if (!owner) {
        co_await sleepAsync(seconds);
        co_return;
    }
    double stretch = 1.0;
    {
        std::lock_guard lock(m_mutex);
        stretch = m_asyncStretch;
    }
    sleep(seconds * stretch, nullptr);
    // Let queued events run, as a real wait would, and end with the owner as a real wait does.
    OwnerBoundWait wait(owner, std::chrono::milliseconds(0));
    co_await wait;
}

QDateTime VirtualClock::now() const
{
    std::lock_guard lock(m_mutex);
    // The counter starts at 1000, which maps to kWallStart; at 1002.5 the result is 2500 ms later.
    return kWallStart.addMSecs(qint64((m_monotonic - 1000.0) * 1000.0));
}

void VirtualClock::setAsyncSleepStretch(double stretch)
{
    std::lock_guard lock(m_mutex);
    m_asyncStretch = stretch;
}

void VirtualClock::advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_monotonic += seconds;
}

std::vector<double> VirtualClock::sleeps() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

double VirtualClock::slept() const
{
    std::lock_guard lock(m_mutex);
    return std::accumulate(m_sleeps.begin(), m_sleeps.end(), 0.0);
}

} // namespace quillmer::test
