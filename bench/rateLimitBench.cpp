// A 2 MiB/s limit over 30 s: four senders take 8 MiB chunks from the rate limiter (the engine's
// default chunk size and parallelism) in real time. The rate is the bytes granted after the first
// grant divided by the time from the first grant to the last, so the bucket's initial burst and
// the chunk granularity do not count. Printed as the deviation from the limit beside the ±5 %
// allowed (ratio > 1: within the allowance), and as the rate itself.
#include "upload/uploadRateLimiter.h"
#include "upload/waitClock.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace quillmer;

int main()
{
    constexpr qint64 kRate = 2 << 20;
    constexpr qint64 kChunk = 8 << 20;
    constexpr double kDuration = 30.0;

    WaitClock& clock = WaitClock::system();
    UploadRateLimiter limiter(clock);
    limiter.setRate(kRate);
    const double start = clock.monotonic();

    std::mutex mutex;
    std::vector<double> grants;
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&] {
            while (clock.monotonic() - start < kDuration) {
                limiter.acquire(kChunk);
                std::lock_guard lock(mutex);
                grants.push_back(clock.monotonic());
            }
        });
    for (std::thread& sender : senders)
        sender.join();

    // Only grants inside the 30 s window count.
    std::sort(grants.begin(), grants.end());
    grants.erase(std::remove_if(grants.begin(), grants.end(), [&](double t) { return t - start > kDuration; }),
                 grants.end());
    if (grants.size() < 2)
        return 1;
    const double span = grants.back() - grants.front();
    const double rate = double(grants.size() - 1) * double(kChunk) / span;
    const double mib = double(1 << 20);
    const double deviation = std::max(std::fabs(rate - double(kRate)) / double(kRate) * 100.0, 0.001);
    std::printf("rate_limit_2mib ours=%.3f ref=%.3f ratio=%.3f unit=MiB/s\n", rate / mib, kRate / mib,
                rate / double(kRate));
    std::printf("rate_limit_2mib_deviation ours=%.3f ref=5.000 ratio=%.1f unit=%%\n", deviation, 5.0 / deviation);
    return 0;
}
