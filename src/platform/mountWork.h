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
#include <mutex>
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
// share is charged to the share.
//
// Every job runs once and its result is handed over, however late it comes: slow is not dead.
// What a caller learns early is that a job is late, so it can say so meanwhile:
// - A job that has run for `slowAfter` has the mounts of its paths asked (a status call of each
//   mount point, on a thread of its own). A mount whose call is not back within `probePatience`
//   is known not to answer: the jobs waiting for it or running on it are told `Delay::silent`,
//   and so is new work naming it, which waits in its queue; a lane starts no thread on such a
//   mount. A mount known silent is asked again every `askAgainAfter`, and a file system mounted
//   anew at its point is a new mount: once something on it comes back it answers again, and what
//   waits for it runs.
// - A job not back within `patience` whose mounts answered is told `Delay::slow`: it is long
//   (a big decode, a file that hangs), not its disk; and so is a job that waited that long
//   behind one told so.
// A lane of width 1 keeps its order: its next job waits until a late one comes back, so writes
// land in the order asked. A wider lane lets a late job stop counting against its width, so the
// next starts beside it; threads stay bounded: a lane keeps at most as many late jobs running as
// its width, and lanes that hold late jobs start no more threads once `maxThreads` late ones run
// in all, so late work on one mount never holds back a mount whose work comes back. A late job
// on a file system since detached and mounted anew counts against the new mount no longer.
class MountWork {
public:
    struct Lane {
        const char* name;
        int width;
    };

    // Why a job is not back yet.
    enum class Delay {
        // Its mounts answer: the job itself takes long.
        slow,
        // A mount of its paths does not answer.
        silent,
    };
    // Told on the way, before the result: `slow`, then maybe `silent`, each at most once.
    using Late = std::function<void(Delay)>;

    static constexpr std::chrono::milliseconds slowAfter{1000};
    static constexpr std::chrono::milliseconds probePatience{3000};
    static constexpr std::chrono::milliseconds patience = slowAfter + probePatience;
    static constexpr std::chrono::milliseconds askAgainAfter{10000};
    static constexpr int maxThreads = 64;

    // Runs `work` in `lane` and hands its result to `done`, exactly once, on the thread that ran
    // it; none only when the job never runs (the application ends). `late`, if given, is told on
    // the way, never after `done`, on whichever thread found it out.
    template <class Result>
    static void run(const Lane& lane, const QStringList& paths, std::function<Result()> work,
                    std::function<void(std::optional<Result>)> done, Late late = {});

    // The same with the answers posted to the GUI thread: `done` and `late` run there, unless
    // `receiver` (an object of that thread, which may be deleted meanwhile) is gone by then.
    template <class Result>
    static void runFor(QObject* receiver, const Lane& lane, const QStringList& paths, std::function<Result()> work,
                       std::function<void(std::optional<Result>)> done, Late late = {});

    // The same awaited from a coroutine of the GUI thread: none when the job never ran. `late`
    // runs on the GUI thread while the coroutine waits. Called with named values (see runOnPool).
    template <class Work>
    static QCoro::Task<std::optional<std::invoke_result_t<Work&>>> await(Lane lane, QStringList paths, Work work,
                                                                         Late late = {});
    // The same for work that may throw: what it threw is thrown again on the coroutine's thread,
    // and a FileError (`operation` on the first of `paths`, not answering) when it never ran.
    template <class Work>
    static QCoro::Task<std::invoke_result_t<Work&>> attempt(Lane lane, QStringList paths,
                                                            FileError::Operation operation, Work work, Late late = {});

    // The same, but the coroutine stops waiting once the job is told its mount does not answer:
    // it throws that FileError then, and what the job does later is dropped. Only for work whose
    // late landing changes nothing the caller reports (a preparation that may run again).
    template <class Work>
    static QCoro::Task<std::invoke_result_t<Work&>> attemptWhileAnswering(Lane lane, QStringList paths,
                                                                          FileError::Operation operation, Work work);

    // Whether the mount `path` names by its text is known not to answer now (nothing touched).
    static bool knownSilent(const QString& path);
    // How many threads run work or status calls now.
    static int threads();
    // At the application's end: work still queued, and any submitted or led on to another mount
    // from now on, is dropped (its `done` gets none) and the running threads are waited for, at
    // most `patience`. False when one still runs, blocked in a file system: the process must then
    // end without running its exit handlers.
    static bool endAll(std::chrono::milliseconds patience);

    // One job as the queue holds it: what it does, what it is told on the way, and what tells it
    // it will never run.
    struct Job {
        QStringList paths;
        std::function<void()> work;
        Late late;
        std::function<void()> refuse;
    };
    static void submit(const Lane& lane, Job job);

private:
    // Hands over a job's result or its refusal once, and what it is told on the way only before.
    template <class Result>
    struct Handover {
        std::mutex lock;
        bool settled = false;
        std::function<void(std::optional<Result>)> done;
        Late late;

        void settle(std::optional<Result> result)
        {
            const std::lock_guard guard(lock);
            if (settled)
                return;
            settled = true;
            done(std::move(result));
        }
        void tell(Delay delay)
        {
            const std::lock_guard guard(lock);
            if (!settled)
                late(delay);
        }
    };

    // What attempt and attemptWhileAnswering wait for: the work's value or what it threw.
    template <class Work>
    using Outcome = std::pair<std::optional<std::invoke_result_t<Work&>>, std::exception_ptr>;
    template <class Work>
    static auto guarded(Work work)
    {
        return [work = std::move(work)]() mutable -> Outcome<Work> {
            try {
                return {work(), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        };
    }
    template <class Work>
    static std::invoke_result_t<Work&> unwrap(std::optional<Outcome<Work>> outcome, FileError::Operation operation,
                                              const QString& path)
    {
        if (!outcome)
            throw FileError::notAnswering(operation, path);
        if (outcome->second)
            std::rethrow_exception(outcome->second);
        return std::move(*outcome->first);
    }

    template <class Result>
    static QCoro::Task<std::optional<Result>> awaitFuture(QFuture<std::optional<Result>> future)
    {
        co_return co_await future;
    }
    // `late` posted to the GUI thread for `receiver`, while it lives.
    static Late postedLate(QObject* receiver, Late late);
};

template <class Result>
void MountWork::run(const Lane& lane, const QStringList& paths, std::function<Result()> work,
                    std::function<void(std::optional<Result>)> done, Late late)
{
    auto handover = std::make_shared<Handover<Result>>();
    handover->done = std::move(done);
    handover->late = std::move(late);
    Job job;
    job.paths = paths;
    job.work = [work = std::move(work), handover] { handover->settle(std::optional<Result>(work())); };
    if (handover->late)
        job.late = [handover](Delay delay) { handover->tell(delay); };
    job.refuse = [handover] { handover->settle(std::nullopt); };
    submit(lane, std::move(job));
}

template <class Result>
void MountWork::runFor(QObject* receiver, const Lane& lane, const QStringList& paths, std::function<Result()> work,
                       std::function<void(std::optional<Result>)> done, Late late)
{
    // Posted to the application, not to the receiver: it may be gone by the time a held mount
    // answers, and is asked after only on its own thread.
    run<Result>(
        lane, paths, std::move(work),
        [receiver = QPointer<QObject>(receiver), done = std::move(done)](std::optional<Result> result) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [receiver, done, result = std::move(result)] {
                    if (receiver)
                        done(result);
                },
                Qt::QueuedConnection);
        },
        late ? postedLate(receiver, std::move(late)) : Late());
}

template <class Work>
QCoro::Task<std::optional<std::invoke_result_t<Work&>>> MountWork::await(Lane lane, QStringList paths, Work work,
                                                                         Late late)
{
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<std::optional<Result>>>();
    QFuture<std::optional<Result>> future = promise->future();
    promise->start();
    run<Result>(
        lane, paths, std::function<Result()>(std::move(work)),
        [promise](std::optional<Result> result) {
            promise->addResult(std::move(result));
            promise->finish();
        },
        late ? postedLate(QCoreApplication::instance(), std::move(late)) : Late());
    return awaitFuture<Result>(std::move(future));
}

template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> MountWork::attempt(Lane lane, QStringList paths,
                                                            FileError::Operation operation, Work work, Late late)
{
    // (Named values: GCC 12 destroys temporaries of a co_await expression twice.)
    auto job = guarded(std::move(work));
    std::optional<Outcome<Work>> outcome = co_await await(lane, paths, job, late);
    co_return unwrap<Work>(std::move(outcome), operation, paths.value(0));
}

template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> MountWork::attemptWhileAnswering(Lane lane, QStringList paths,
                                                                          FileError::Operation operation, Work work)
{
    using Result = Outcome<Work>;
    auto promise = std::make_shared<QPromise<std::optional<Result>>>();
    QFuture<std::optional<Result>> future = promise->future();
    promise->start();
    // The job's result or the word that its mount does not answer, whichever comes first.
    auto answered = std::make_shared<std::atomic_bool>(false);
    const auto answer = [promise, answered](std::optional<Result> result) {
        if (answered->exchange(true))
            return;
        promise->addResult(std::move(result));
        promise->finish();
    };
    run<Result>(lane, paths, std::function<Result()>(guarded(std::move(work))), answer, [answer](Delay delay) {
        if (delay == Delay::silent)
            answer(std::nullopt);
    });
    QCoro::Task<std::optional<Result>> waiting = awaitFuture<Result>(std::move(future));
    std::optional<Result> outcome = co_await waiting;
    co_return unwrap<Work>(std::move(outcome), operation, paths.value(0));
}

} // namespace quillmer
