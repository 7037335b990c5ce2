#pragma once

#include "platform/fileError.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillmer {

// Where work that touches a user's files runs (a look at a file before opening it, a thumbnail,
// an image decode, a directory listing), never on Qt's global pool: a call into a file system
// that stopped answering (a network share gone away, a disk that hangs) holds only a thread of
// its own, and never one that other work needs.
//
// Work is queued by the mount that holds the bytes of its first path and by its lane, the kind
// of work its caller names: one lane of one mount runs at most `width` jobs at once, in the order
// given, on threads of its own that end once its queue is empty. Work on other mounts, or of
// other lanes, never waits for it. The symbolic links of a path are read first (MountPath), each
// on a thread of the lane of the mount that holds the link, so a link on the local disk into a
// share is charged to the share; a link into a mount known not to answer is not followed.
//
// A job that has run for `slowAfter` has the mounts of its paths asked (a status call of each
// mount point, on a thread of its own). A mount that does not answer within `probePatience` is
// known not to answer: the jobs waiting for it and those running on it are told so (what such a
// job finds later is dropped), and new work naming it is turned down at once, not queued.
// Whatever its mount says, a job not back within `patience` is told too, and a job that waited
// that long behind a lane whose every running job was told. A job told so no longer counts
// against its lane's width, so the lane's next job starts at once; a lane keeps at most twice its
// width in threads, and all lanes together `maxThreads`, so a mount that stopped answering holds
// a bounded number of them. The mount is known to answer again only once something on it comes
// back (its status call, or a job on it): the next try runs as usual, and MountAnswers says so.
class MountWork {
public:
    struct Lane {
        const char* name;
        int width;
    };

    static constexpr std::chrono::milliseconds slowAfter{1000};
    static constexpr std::chrono::milliseconds probePatience{3000};
    static constexpr std::chrono::milliseconds patience = slowAfter + probePatience;
    static constexpr int maxThreads = 64;

    // Runs `work` in `lane` and hands its result to `done` on the same thread. `done` gets none
    // instead, exactly once, when a mount of `paths` does not answer: at once on the calling
    // thread when that was known before, else on the thread that found it out.
    template <class Result>
    static void run(const Lane& lane, const QStringList& paths, std::function<Result()> work,
                    std::function<void(std::optional<Result>)> done);

    // The same with the answer posted to the GUI thread: `done` runs there, unless `receiver`
    // (an object of that thread, which may be deleted meanwhile) is gone by then.
    template <class Result>
    static void runFor(QObject* receiver, const Lane& lane, const QStringList& paths, std::function<Result()> work,
                       std::function<void(std::optional<Result>)> done);

    // The same awaited from a coroutine, which resumes on its own thread: none when a mount did
    // not answer. Called with named values (see runOnPool).
    template <class Work>
    static QCoro::Task<std::optional<std::invoke_result_t<Work&>>> await(Lane lane, QStringList paths, Work work);
    // The same for work that may throw: what it threw is thrown again on the coroutine's thread,
    // and a FileError (`operation` on the first of `paths`) when a mount of `paths` does not answer.
    template <class Work>
    static QCoro::Task<std::invoke_result_t<Work&>> attempt(Lane lane, QStringList paths,
                                                            FileError::Operation operation, Work work);

    // Whether the mount `path` names by its text is known not to answer now (nothing touched).
    static bool knownSilent(const QString& path);
    // How many threads run work or status calls now.
    static int threads();
    // At the application's end: work still queued, and any submitted or led on to another mount
    // from now on, is dropped (told its mount does not answer)
    // and the running threads are waited for, at most `patience`. False when one still runs,
    // blocked in a file system: the process must then end without running its exit handlers.
    static bool endAll(std::chrono::milliseconds patience);

    // One job as the queue holds it: what it does, and what tells it its mount does not answer.
    struct Job {
        QStringList paths;
        std::function<void()> work;
        std::function<void()> refuse;
    };
    static void submit(const Lane& lane, Job job);

private:
    template <class Result>
    static QCoro::Task<std::optional<Result>> awaitFuture(QFuture<std::optional<Result>> future)
    {
        co_return co_await future;
    }
};

template <class Result>
void MountWork::run(const Lane& lane, const QStringList& paths, std::function<Result()> work,
                    std::function<void(std::optional<Result>)> done)
{
    // Whichever comes first, the result or the refusal, is handed over; the other is dropped.
    auto settled = std::make_shared<std::atomic_bool>(false);
    auto handOver = std::make_shared<std::function<void(std::optional<Result>)>>(std::move(done));
    Job job;
    job.paths = paths;
    job.work = [work = std::move(work), settled, handOver] {
        std::optional<Result> result(work());
        if (!settled->exchange(true))
            (*handOver)(std::move(result));
    };
    job.refuse = [settled, handOver] {
        if (!settled->exchange(true))
            (*handOver)(std::nullopt);
    };
    submit(lane, std::move(job));
}

template <class Result>
void MountWork::runFor(QObject* receiver, const Lane& lane, const QStringList& paths, std::function<Result()> work,
                       std::function<void(std::optional<Result>)> done)
{
    // Posted to the application, not to the receiver: it may be gone by the time a held mount
    // answers, and is asked after only on its own thread.
    run<Result>(lane, paths, std::move(work),
                [receiver = QPointer<QObject>(receiver), done = std::move(done)](std::optional<Result> result) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [receiver, done, result = std::move(result)] {
                            if (receiver)
                                done(result);
                        },
                        Qt::QueuedConnection);
                });
}

template <class Work>
QCoro::Task<std::optional<std::invoke_result_t<Work&>>> MountWork::await(Lane lane, QStringList paths, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<std::optional<Result>>>();
    QFuture<std::optional<Result>> future = promise->future();
    promise->start();
    run<Result>(lane, paths, std::function<Result()>(std::move(work)), [promise](std::optional<Result> result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    return awaitFuture<Result>(std::move(future));
}

template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> MountWork::attempt(Lane lane, QStringList paths,
                                                            FileError::Operation operation, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    using Outcome = std::pair<std::optional<Result>, std::exception_ptr>;
    const auto guarded = [work = std::move(work)]() mutable -> Outcome {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    };
    std::optional<Outcome> outcome = co_await await(lane, paths, guarded);
    if (!outcome)
        throw FileError::notAnswering(operation, paths.value(0));
    if (outcome->second)
        std::rethrow_exception(outcome->second);
    co_return std::move(*outcome->first);
}

} // namespace quillmer
