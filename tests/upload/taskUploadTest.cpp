// How the engine behaves toward its host and the GUI thread while tasks run: when it calls the
// host, what a faulty host costs, how fast a stop takes effect, what it leaves open.
#include "cancelOnFirstRead.h"
#include "engineFixture.h"
#include "support/timerLateness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Waits (running the event loop) until the engine is idle; false when it is not within `ms`.
bool becomesIdle(EngineFixture& f, int ms)
{
    return QTest::qWaitFor([&] { return !f.engine->isRunning(); }, ms);
}

} // namespace

TEST(TaskUpload, KickReturnsBeforeAnyCallToTheHost)
{
    EngineFixture f;
    const QUuid id = f.addFile(QStringLiteral("k.mp4"), 10);
    const int before = f.host.calls;
    f.engine->kick();
    f.engine->kick();
    EXPECT_EQ(f.host.calls, before);
    EXPECT_TRUE(f.engine->isRunning());
    EXPECT_EQ(f.host.task(id)->status, SyncTaskStatus::waiting);

    ASSERT_TRUE(becomesIdle(f, 30000));
    EXPECT_EQ(f.host.task(id)->status, SyncTaskStatus::success);
}

TEST(TaskUpload, AHostThatThrowsFailsThatTaskAndTheQueueGoesOn)
{
    EngineFixture f;
    const QUuid first = f.addFile(QStringLiteral("a.mp4"), 10);
    const QUuid second = f.addFile(QStringLiteral("b.mp4"), 10);
    bool thrown = false;
    f.host.afterUpdate = [&](InMemoryHost&, const QUuid&) {
        if (!std::exchange(thrown, true))
            throw std::runtime_error("模型出错");
    };
    f.runEngine();
    EXPECT_TRUE(thrown);
    EXPECT_EQ(f.host.task(first)->status, SyncTaskStatus::failed);
    EXPECT_EQ(f.host.task(first)->error, QStringLiteral("模型出错"));
    EXPECT_EQ(f.host.task(second)->status, SyncTaskStatus::success);
    EXPECT_EQ(f.storedHash(second), sha256sumOf(f.host.task(second)->localPath));

    // The engine took no harm: the next kick runs again.
    f.host.updateTask(first, [](SyncTask& t) { t.status = SyncTaskStatus::waiting; });
    f.runEngine();
    EXPECT_EQ(f.host.task(first)->status, SyncTaskStatus::success);
}

TEST(TaskUpload, PauseAndDestructionTakeEffectAtOnceUnderALowLimit)
{
    // 1 MiB/s and the node's 8 MiB chunks: after the first chunk the others wait for seconds
    // in the limiter, where a stop must reach them at once.
    EngineFixture f(true);
    f.host.speedLimit = kMiB;
    const QUuid id = f.addFile(QStringLiteral("slow.mp4"), 40 * kMiB);
    const auto chunksWaiting = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.host.task(id)->confirmedChunks >= 1; }, 30000));
        QTest::qWait(300);
    };
    f.engine->kick();
    chunksWaiting();

    QElapsedTimer elapsed;
    elapsed.start();
    f.host.updateTask(id, [](SyncTask& t) { t.paused = true; });
    ASSERT_TRUE(becomesIdle(f, 10000));
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(f.host.task(id)->status, SyncTaskStatus::paused);

    f.host.updateTask(id, [](SyncTask& t) {
        t.paused = false;
        t.status = SyncTaskStatus::waiting;
    });
    f.engine->kick();
    chunksWaiting();
    elapsed.restart();
    f.engine.reset();
    EXPECT_LT(elapsed.elapsed(), 1000);
    // What was in flight winds down without the engine.
    QTest::qWait(300);
}

TEST(TaskUpload, DestructionStopsAHashUnderWayAtOnce)
{
    // Hashing 4 GiB (one hole, so no disk is used) takes seconds; the destructor must not wait
    // for it.
    EngineFixture f(true);
    QDir().mkpath(f.dir.filePath(QStringLiteral("media")));
    const qint64 size = qint64(4) << 30;
    const QUuid id = f.addTask(sparseFile(f.dir.filePath(QStringLiteral("media/huge.mp4")), size), size);
    f.engine->kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.host.task(id)->status == SyncTaskStatus::hashing; }, 10000));
    QTest::qWait(50);
    QElapsedTimer elapsed;
    elapsed.start();
    f.engine.reset();
    EXPECT_LT(elapsed.elapsed(), 1000);
}

TEST(TaskUpload, TheEventStreamClosesWhenCompletionEnds)
{
    // A node that sends only keep-alive comments would hold the stream for a minute.
    EngineFixture f(true);
    f.node->setEventStreamSilent(true);
    const QUuid id = f.addFile(QStringLiteral("s.mp4"), kMiB);
    f.runEngine();
    const SyncTask* task = f.host.task(id);
    ASSERT_EQ(task->status, SyncTaskStatus::success);
    EXPECT_EQ(
        f.requestCount("GET", QStringLiteral("/v1/mac-inbox/sessions/") + *task->sessionId + QStringLiteral("/events")),
        1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.node->openEventStreams() == 0; }, 1000));
}

TEST(TaskUpload, TheGuiThreadStaysResponsiveDuringAnUpload)
{
    EngineFixture f(true);
    const QUuid id = f.addFile(QStringLiteral("big.mp4"), 64 * kMiB);
    TimerLateness probe;
    f.runEngine();
    probe.stop();
    EXPECT_EQ(f.host.task(id)->status, SyncTaskStatus::success);
    // Hashing, reading and sending run off the GUI thread, and it never waits for another thread:
    // the timer keeps its pace. What a busy machine adds is left out: the time the thread was
    // ready to run but waited for a CPU. The bounds are generous, since other work shares the
    // machine; a hash, a send or a wait on the GUI thread holds it up for far longer.
    const std::vector<double>& lateness = probe.lateness();
    const std::vector<double>& waitedForCpu = probe.runQueueWaitBetweenTicks();
    ASSERT_GT(lateness.size(), 50u);
    std::vector<double> heldUp;
    for (size_t i = 0; i < lateness.size(); ++i)
        heldUp.push_back(std::max(0.0, lateness[i] - waitedForCpu[i]));
    std::sort(heldUp.begin(), heldUp.end());
    EXPECT_LT(heldUp[heldUp.size() * 9 / 10], 50.0);
    EXPECT_LT(heldUp.back(), 1000.0);
}
