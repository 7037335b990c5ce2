#include "upload/uploadRateLimiter.h"

#include "upload/waitClock.h"

#include <algorithm>

namespace quillmer {

namespace {
constexpr double kShortestSleep = 0.001;
constexpr double kLongestSleep = 30.0;
} // namespace

UploadRateLimiter::UploadRateLimiter(WaitClock& clock)
    : m_clock(clock)
    , m_lastRefill(clock.monotonic())
{
}

void UploadRateLimiter::setRate(qint64 bytesPerSecond)
{
    CancellationToken previous;
    {
        std::lock_guard lock(m_mutex);
        const double rate = bytesPerSecond > 0 ? double(bytesPerSecond) : 0.0;
        m_capacity = 2.0 * rate;
        m_tokens = m_capacity;
        m_rateBps = rate;
        m_lastRefill = m_clock.monotonic();
        previous = m_rateChanged;
        m_rateChanged = CancellationToken();
    }
    previous.cancel();
}

void UploadRateLimiter::acquire(qint64 bytes, const CancellationToken* cancel)
{
    if (bytes < 1)
        return;
    for (;;) {
        if (cancel)
            cancel->throwIfCancelled();
        double wait = 0;
        CancellationToken rateChanged;
        {
            std::lock_guard lock(m_mutex);
            if (m_rateBps <= 0)
                return;
            const double now = m_clock.monotonic();
            const double elapsed = now - m_lastRefill;
            if (elapsed > 0) {
                m_tokens = std::min(m_tokens + elapsed * m_rateBps, m_capacity);
                m_lastRefill = now;
            }
            // A request larger than the bucket waits for a full bucket, then goes into debt.
            const double needed = std::min(double(bytes), m_capacity);
            if (m_tokens >= needed) {
                m_tokens -= double(bytes);
                return;
            }
            wait = (needed - m_tokens) / m_rateBps;
            rateChanged = m_rateChanged;
        }
        m_clock.sleep(wait <= kShortestSleep ? kShortestSleep : std::min(wait, kLongestSleep), &rateChanged, cancel);
    }
}

} // namespace quillmer
