#pragma once

#include "upload/cancellationToken.h"

#include <QtGlobal>

#include <mutex>

namespace quillmer {

class WaitClock;

// A token bucket that holds chunk uploads to a byte rate. The bucket holds at most two seconds'
// worth of bytes. A request larger than the bucket is granted once the bucket is full and leaves
// it in debt, which the refill repays before the next grant, so the average rate holds for any
// chunk size. Thread-safe: chunk jobs on several worker threads acquire at once; there is no
// queue among waiters.
class UploadRateLimiter {
public:
    explicit UploadRateLimiter(WaitClock& clock);

    // Sets the rate in bytes per second (0 or less: no limit) and fills the bucket. Waiters see
    // the new rate at once.
    void setRate(qint64 bytesPerSecond);
    // Blocks until `bytes` may be sent. Has no time-out; it sleeps between its checks (at least
    // 1 ms, at most 30 s). With a token, a cancel ends the wait at once and throws Cancelled,
    // taking nothing from the bucket.
    void acquire(qint64 bytes, const CancellationToken* cancel = nullptr);

private:
    WaitClock& m_clock;
    std::mutex m_mutex;
    double m_rateBps = 0;
    double m_tokens = 0;
    double m_capacity = 0;
    double m_lastRefill = 0;
    // Cancelled (and replaced) by every setRate, so a sleeping waiter re-checks at once.
    CancellationToken m_rateChanged;
};

} // namespace quillmer
