/*
 * Tests TaskGroup, which runs jobs on a QThreadPool and hands their results to a coroutine through
 * next(). The helper coroutines act as the consumer, and the tests await them and compare what
 * they return. CancellationTokens serve as gates that hold jobs back, so the tests and not the
 * thread scheduler decide when a job may end.
 */
#include "upload/taskGroup.h"
#include "base/cancelToken.h"
#include "support/awaitTask.h"
#include "upload/cancellationToken.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace quillmer;

namespace {

// Starts three jobs that each wait for their own gate, opens the gates in the order given and
// collects what next() yields.
QCoro::Task<std::vector<int>> collectInGateOrder(QThreadPool* pool, std::vector<int> openOrder)
{
    TaskGroup<int> group(pool);
    std::vector<CancellationToken> gates(3);
    for (int i = 0; i < 3; ++i)
        group.start([gate = gates[size_t(i)], i](const CancellationToken&) {
            // The job holds a copy of its gate, so copies must share one state for cancel() on the
            // vector's element to reach it.
            gate.waitFor(10.0);
            return i;
        });
    std::vector<int> order;
    for (int i : openOrder) {
        gates[size_t(i)].cancel();
        // Only one more gate is open at each next(), so with the order 2, 0, 1 job 2 is the only
        // one that can arrive first.
        const std::optional<int> result = co_await group.next();
        order.push_back(result.value_or(-1));
    }
    // With all three results taken, next() must yield an empty optional, recorded as the closing
    // -1.
    const std::optional<int> none = co_await group.next();
    order.push_back(none.value_or(-1));
    co_return order;
}

QCoro::Task<std::vector<int>> collectAllowingErrors(QThreadPool* pool)
{
    TaskGroup<int> group(pool);
    for (int i = 0; i < 4; ++i)
        group.start([i](const CancellationToken&) {
            if (i == 2)
                throw std::runtime_error("job 2 failed");
            return i;
        });
    std::vector<int> seen;
    // A failed job must leave pending() as well, or the loop would ask for a fifth result from
    // four jobs.
    while (group.pending() > 0) {
        try {
            const std::optional<int> result = co_await group.next();
            seen.push_back(*result);
        } catch (const std::runtime_error&) {
            seen.push_back(-2);
        }
    }
    co_return seen;
}

struct CancelRun {
    int started = 0;
    int finishedByCancel = 0;
    qint64 drainMs = 0;
};

QCoro::Task<CancelRun> cancelAndDrain(QThreadPool* pool)
{
    // Jobs refer to these counters, so they are declared before the group and outlive it.
    std::atomic<int> started{0};
    std::atomic<int> cancelledSeen{0};
    TaskGroup<int> group(pool);
    for (int i = 0; i < 6; ++i)
        group.start([&started, &cancelledSeen](const CancellationToken& token) {
            ++started;
            token.waitFor(30.0); // a long back-off, cut short by cancel()
            if (token.isCancelled())
                ++cancelledSeen;
            token.throwIfCancelled();
            return 0;
        });
    // On the test's two-thread pool both threads are now held by waiting jobs, which leaves four
    // unstarted.
    while (started.load() < 2)
        QThread::msleep(1);
    QElapsedTimer timer;
    timer.start();
    // Nothing here calls cancel(), so drain() itself must raise the token, or the jobs would sit
    // out their 30 s.
    co_await group.drain();
    co_return CancelRun{started.load(), cancelledSeen.load(), timer.elapsed()};
}

} // namespace

TEST(TaskGroup, YieldsResultsInCompletionOrder)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    EXPECT_EQ(test::await(collectInGateOrder(&pool, {2, 0, 1})), (std::vector<int>{2, 0, 1, -1}));
}

TEST(TaskGroup, AJobErrorSurfacesAtNextWhileTheOthersStillArrive)
{
    QThreadPool pool;
    std::vector<int> seen = test::await(collectAllowingErrors(&pool));
    // The jobs run in parallel and may arrive in any order; sorting puts the error mark -2 first.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{-2, 0, 1, 3}));
}

TEST(TaskGroup, CancelWakesWaitingJobsSkipsUnstartedOnesAndDrains)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    const CancelRun run = test::await(cancelAndDrain(&pool));
    EXPECT_EQ(run.started, 2); // the other four never ran their body
    EXPECT_EQ(run.finishedByCancel, 2);
    EXPECT_LT(run.drainMs, 5000);
}

TEST(TaskGroup, OutlivedJobsEndQuietly)
{
    QThreadPool pool;
    CancellationToken release;
    {
        // Leaving this block destroys the group while the gate is still shut, so a job already
        // running finishes with no group to take its result.
        TaskGroup<int> group(&pool);
        group.start([release](const CancellationToken&) {
            release.waitFor(5.0);
            return 1;
        });
    }
    release.cancel();
    pool.waitForDone();
    // Delivers whatever the finished job queued for this thread, so that a late delivery happens
    // within this test.
    QCoreApplication::processEvents();
}
