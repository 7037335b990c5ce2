#include "upload/uploadRateLimiter.h"
#include "upload/waitClock.h"
#include "virtualClock.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace quillmer;
using quillmer::test::VirtualClock;

TEST(UploadRateLimiter, WithoutAPositiveRateEverythingPassesAtOnce)
{
    struct Case {
        const char* name;
        std::optional<qint64> rate;
    };
    for (const Case& c : {Case{"new", std::nullopt}, Case{"zero", 0}, Case{"negative", -5}}) {
        VirtualClock clock;
        UploadRateLimiter limiter(clock);
        if (c.rate)
            limiter.setRate(*c.rate);
        limiter.acquire(100'000'000);
        limiter.acquire(100'000'000);
        EXPECT_TRUE(clock.sleeps().empty()) << c.name;
    }
}

TEST(UploadRateLimiter, AFullBucketAllowsTwoSecondsThenRefillsAtTheRate)
{
    VirtualClock clock;
    UploadRateLimiter limiter(clock);
    limiter.setRate(1'000'000);
    limiter.acquire(1'000'000);
    limiter.acquire(1'000'000);
    EXPECT_TRUE(clock.sleeps().empty());

    limiter.acquire(500'000);
    EXPECT_NEAR(clock.slept(), 0.5, 0.002);

    // Request zero or less: granted without touching the bucket.
    const size_t before = clock.sleeps().size();
    limiter.acquire(0);
    limiter.acquire(-3);
    EXPECT_EQ(clock.sleeps().size(), before);
}

TEST(UploadRateLimiter, RequestsLargerThanTheBucketGoIntoDebtAndHoldTheAverageRate)
{
    // 8 MiB chunks against 1 MiB/s (a bucket of 2 MiB): every request must still be granted, and
    // after the first one the grants come at the limit's pace, with few, long sleeps.
    VirtualClock clock;
    UploadRateLimiter limiter(clock);
    limiter.setRate(1 << 20);
    const qint64 chunk = 8 << 20;

    limiter.acquire(chunk);
    const double firstGrant = clock.monotonic();
    for (int i = 0; i < 5; ++i)
        limiter.acquire(chunk);
    const double elapsed = clock.monotonic() - firstGrant;
    EXPECT_NEAR(5.0 * chunk / double(1 << 20), elapsed, 0.05);
    EXPECT_LE(clock.sleeps().size(), 15u);
}

TEST(UploadRateLimiter, AShortDeficitSleepsOneMillisecondNotLess)
{
    VirtualClock clock;
    UploadRateLimiter limiter(clock);
    limiter.setRate(1'000'000);
    limiter.acquire(2'000'000);
    limiter.acquire(500); // 0.5 ms short
    ASSERT_FALSE(clock.sleeps().empty());
    EXPECT_DOUBLE_EQ(clock.sleeps().front(), 0.001);
}

TEST(UploadRateLimiter, AClockThatMovesBackwardsAddsNothing)
{
    VirtualClock clock;
    UploadRateLimiter limiter(clock);
    limiter.setRate(1'000'000);
    limiter.acquire(2'000'000);
    clock.advance(-5.0);
    limiter.acquire(1'000'000);
    // From -5 s the refill only starts again once the clock is back where it was.
    EXPECT_NEAR(clock.slept(), 6.0, 0.01);
}

TEST(UploadRateLimiter, ANewRateReachesAWaiterAtOnce)
{
    struct Case {
        const char* name;
        qint64 newRate;
    };
    for (const Case& c : {Case{"switched off", 0}, Case{"raised", 10'000'000}}) {
        UploadRateLimiter limiter(WaitClock::system());
        limiter.setRate(1000);
        limiter.acquire(2000);
        QElapsedTimer timer;
        timer.start();
        std::thread waiter([&] { limiter.acquire(2000); }); // about 2 s at this rate
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        limiter.setRate(c.newRate);
        waiter.join();
        EXPECT_LT(timer.elapsed(), 1000) << c.name;
    }
}
