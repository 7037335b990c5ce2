#include "upload/chunkPass.h"
#include "base/cancelToken.h"
#include "support/awaitTask.h"
#include "upload/cancellationToken.h"
#include "upload/uploadRateLimiter.h"
#include "virtualClock.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quillmer;
using quillmer::test::VirtualClock;

namespace {

constexpr qint64 kChunk = 1 << 20;

struct Recorder {
    std::vector<ChunkProgress> progress;
    std::atomic<int> jobsRun{0};
};

// A pool with one thread runs jobs in start order, so results arrive in that order too.
struct Fixture {
    QThreadPool pool;
    VirtualClock clock;
    Recorder recorder;

    Fixture() { pool.setMaxThreadCount(1); }

    ChunkPass::Hooks hooks(std::function<ChunkResult(qint64)> job, std::function<TaskPresence(int)> presence = {})
    {
        Recorder* r = &recorder;
        return ChunkPass::Hooks{
            [](qint64 index, const CancellationToken&) {
                return PreparedChunk{index, {}, {}};
            },
            [job, r](const PreparedChunk& chunk, const CancellationToken& token) {
                token.throwIfCancelled();
                ++r->jobsRun;
                return job(chunk.index);
            },
            [r](const ChunkProgress& p) { r->progress.push_back(p); },
            [presence, r] { return presence ? presence(int(r->progress.size())) : TaskPresence::active; },
        };
    }

    ChunkPassOutcome run(ChunkPass::Plan plan, ChunkPass::Hooks hooks)
    {
        return test::await(ChunkPass::run(std::move(plan), std::move(hooks), &pool, &clock));
    }
};

QList<qint64> range(qint64 count)
{
    QList<qint64> list;
    for (qint64 i = 0; i < count; ++i)
        list.append(i);
    return list;
}

} // namespace

TEST(ChunkPass, ThreeSlowChunksInARowHalveTheLimitDownToOne)
{
    Fixture f;
    // Each of the first twelve chunks takes twice as long as the one before, so every one after
    // the first is below 0.7 of the mean; then the chunks are fast again.
    const auto job = [](qint64 index) {
        return ChunkResult{index, kChunk, index < 12 ? std::pow(2.0, double(index)) : 0.01};
    };
    EXPECT_EQ(f.run({range(20), 20 * kChunk, 0, 0, 8}, f.hooks(job)), ChunkPassOutcome::finished);

    std::vector<int> limits;
    for (const ChunkProgress& p : f.recorder.progress)
        limits.push_back(p.inFlightLimit);
    // Streaks of three complete at the 4th, 7th and 10th chunk; the limit never rises again.
    const std::vector<int> expected = {8, 8, 8, 4, 4, 4, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(limits, expected);
    EXPECT_EQ(f.recorder.progress.back().confirmedChunks, 20);
    EXPECT_EQ(f.recorder.progress.back().receivedBytes, 20 * kChunk);
}

TEST(ChunkPass, ReceivedNeverPassesTheFileSizeAndConfirmedStartsFromTheNodesView)
{
    Fixture f;
    // A re-send of chunks the client had already counted.
    const auto job = [](qint64 index) { return ChunkResult{index, kChunk, 0.1}; };
    f.run({{1, 2}, 3 * kChunk, 3 * kChunk, 1, 4}, f.hooks(job));
    ASSERT_EQ(f.recorder.progress.size(), 2u);
    EXPECT_EQ(f.recorder.progress[1].receivedBytes, 3 * kChunk);
    EXPECT_EQ(f.recorder.progress[1].confirmedChunks, 3);
}

TEST(ChunkPass, PausedOrGoneStopsAfterTheNextCollectedChunk)
{
    struct Case {
        TaskPresence presence;
        ChunkPassOutcome outcome;
    };
    for (const Case& c :
         {Case{TaskPresence::paused, ChunkPassOutcome::paused}, Case{TaskPresence::gone, ChunkPassOutcome::gone}}) {
        Fixture f;
        const auto job = [](qint64 index) { return ChunkResult{index, kChunk, 0.1}; };
        const auto presence = [c](int collected) { return collected >= 2 ? c.presence : TaskPresence::active; };
        EXPECT_EQ(f.run({range(50), 50 * kChunk, 0, 0, 4}, f.hooks(job, presence)), c.outcome);
        EXPECT_EQ(f.recorder.progress.size(), 2u);
        // Jobs still queued when the pass stopped never ran their body.
        EXPECT_LT(f.recorder.jobsRun.load(), 10);
    }
}

TEST(ChunkPass, AJobFailureEndsThePassWithThatError)
{
    Fixture f;
    const auto job = [](qint64 index) {
        if (index == 3)
            throw std::runtime_error("chunk 3 failed");
        return ChunkResult{index, kChunk, 0.1};
    };
    EXPECT_THROW(f.run({range(40), 40 * kChunk, 0, 0, 4}, f.hooks(job)), std::runtime_error);
    EXPECT_LT(f.recorder.jobsRun.load(), 40);
}

TEST(ChunkPass, TheTaskSpeedCountsOnlyTheBytesThatArrivedWithinItsSpan)
{
    Fixture f;
    // Each job takes a second of virtual time; every chunk is 1 MiB.
    VirtualClock* clock = &f.clock;
    const auto job = [clock](qint64 index) {
        clock->advance(1.0);
        return ChunkResult{index, kChunk, 1.0};
    };
    f.run({range(10), 10 * kChunk, 0, 0, 1}, f.hooks(job));
    // The first chunk is measured from the pass's start; the tenth over the chunks after the
    // one that opens the last five seconds.
    EXPECT_DOUBLE_EQ(f.recorder.progress[0].speedBps, double(kChunk));
    EXPECT_DOUBLE_EQ(f.recorder.progress[9].speedBps, double(kChunk));
}

TEST(ChunkPass, UnderTheRateLimiterTheTaskSpeedIsTheLimitOnceSteady)
{
    struct Case {
        qint64 rate;
        qint64 chunk;
    };
    for (const Case& c :
         {Case{1'000'000, kChunk}, Case{2'000'000, kChunk}, Case{1'000'000, 8 * kChunk}, Case{2'000'000, 8 * kChunk}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " B/s, chunks of " << c.chunk);
        Fixture f;
        UploadRateLimiter limiter(f.clock);
        limiter.setRate(c.rate);
        VirtualClock* clock = &f.clock;
        const double start = clock->monotonic();
        std::vector<double> collectedAt;
        // The limiter is the wire: a chunk is delivered the moment the limiter lets it go.
        const auto job = [&limiter, clock, c](qint64 index) {
            const double before = clock->monotonic();
            limiter.acquire(c.chunk);
            return ChunkResult{index, c.chunk, clock->monotonic() - before};
        };
        ChunkPass::Hooks hooks = f.hooks(job);
        const auto record = hooks.collected;
        hooks.collected = [record, clock, &collectedAt](const ChunkProgress& p) {
            collectedAt.push_back(clock->monotonic());
            record(p);
        };
        // A minute's worth of chunks, one at a time (the next job starts once the last is
        // collected, so virtual time moves only in the limiter).
        const qint64 count = 60 * c.rate / c.chunk + 1;
        f.run({range(count), count * c.chunk, 0, 0, 1}, hooks);
        ASSERT_EQ(f.recorder.progress.size(), size_t(count));
        int steady = 0;
        for (size_t i = 0; i < f.recorder.progress.size(); ++i) {
            // The bucket's first burst has passed after twenty seconds.
            if (collectedAt[i] - start < 20.0)
                continue;
            ++steady;
            EXPECT_NEAR(f.recorder.progress[i].speedBps, double(c.rate), 0.05 * double(c.rate)) << "chunk " << i;
        }
        EXPECT_GE(steady, 3);
    }
}

TEST(ChunkPass, TheChunksAfterThoseInFlightAreReadWhileTheyAreSent)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    VirtualClock clock;
    std::mutex lock;
    std::condition_variable changed;
    std::set<qint64> read;
    std::vector<qint64> sent;
    std::vector<bool> nextReadMeanwhile;
    const ChunkPass::Hooks hooks{
        [&](qint64 index, const CancellationToken&) {
            {
                const std::lock_guard guard(lock);
                read.insert(index);
            }
            changed.notify_all();
            return PreparedChunk{index, {}, {}};
        },
        [&](const PreparedChunk& chunk, const CancellationToken&) {
            // Each send holds on until the chunk after it has been read (at most 2 s).
            std::unique_lock guard(lock);
            const qint64 next = chunk.index + 1;
            const bool seen = next >= 6
                || changed.wait_for(guard, std::chrono::seconds(2), [&] { return read.count(next) > 0; });
            sent.push_back(chunk.index);
            nextReadMeanwhile.push_back(seen);
            return ChunkResult{chunk.index, kChunk, 0.1};
        },
        [](const ChunkProgress&) {},
        [] { return TaskPresence::active; },
    };
    // One chunk in flight, one read ahead.
    const ChunkPass::Plan plan{range(6), 6 * kChunk, 0, 0, 1, 1};
    EXPECT_EQ(test::await(ChunkPass::run(plan, hooks, &pool, &clock)), ChunkPassOutcome::finished);
    EXPECT_EQ(sent, (std::vector<qint64>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(nextReadMeanwhile, std::vector<bool>(6, true));
}

TEST(ChunkPass, AStopWhileChunksAreReadAheadReturnsOnceNoReadIsUnderWay)
{
    struct Case {
        const char* name;
        bool sendFails;
    };
    for (const Case& c : {Case{"paused", false}, Case{"a failed send", true}}) {
        SCOPED_TRACE(c.name);
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        VirtualClock clock;
        std::atomic<int> readsStarted{0};
        std::atomic<int> readsUnderWay{0};
        const ChunkPass::Hooks hooks{
            [&](qint64 index, const CancellationToken& token) {
                if (index > 0) {
                    // A long read that stops at the cancel and takes a moment to wind down.
                    ++readsUnderWay;
                    ++readsStarted;
                    token.waitFor(10.0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    --readsUnderWay;
                    token.throwIfCancelled();
                }
                return PreparedChunk{index, {}, {}};
            },
            [&](const PreparedChunk& chunk, const CancellationToken&) {
                // Chunk 0's send ends once the read ahead of it is under way.
                QElapsedTimer waited;
                waited.start();
                while (readsStarted.load() < 1 && waited.elapsed() < 5000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (c.sendFails)
                    throw std::runtime_error("send failed");
                return ChunkResult{chunk.index, kChunk, 0.1};
            },
            [](const ChunkProgress&) {},
            [&] { return c.sendFails ? TaskPresence::active : TaskPresence::paused; },
        };
        QElapsedTimer elapsed;
        elapsed.start();
        // One chunk in flight, one read ahead.
        const ChunkPass::Plan plan{range(4), 4 * kChunk, 0, 0, 1, 1};
        if (c.sendFails)
            EXPECT_THROW(test::await(ChunkPass::run(plan, hooks, &pool, &clock)), std::runtime_error);
        else
            EXPECT_EQ(test::await(ChunkPass::run(plan, hooks, &pool, &clock)), ChunkPassOutcome::paused);
        EXPECT_EQ(readsStarted.load(), 1);
        EXPECT_EQ(readsUnderWay.load(), 0);
        EXPECT_LT(elapsed.elapsed(), 3000);
    }
}
