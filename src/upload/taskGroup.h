#pragma once

#include "upload/cancellationToken.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace quillmer {

// Parallel jobs for a coroutine: start() runs a job on the pool, next() yields finished jobs'
// results in completion order to the coroutine that owns the group (on the GUI thread for the
// engine). Every job receives the group's cancellation token; cancel() sets it, so jobs stop at
// their next check (and blocking waits on the token end at once); drain() collects and drops
// what is left.
//
// A job that throws hands its exception to next(), which rethrows it. A caller that leaves early
// should drain first; a group destroyed with jobs still running cancels them, and their results
// are dropped when they end.

template <class T>
class TaskGroup {
public:
    using Job = std::function<T(const CancellationToken&)>;

    // `token` is the group's cancel, which its owner may share (cancelling it from outside
    // stops the jobs as cancel() does).
    explicit TaskGroup(QThreadPool* pool, CancellationToken token = CancellationToken())
        : m_pool(pool)
        , m_shared(std::make_shared<Shared>())
        , m_token(std::move(token))
    {
    }

    // Cancels the jobs still running; a group whose jobs all ended leaves a shared token alone.
    ~TaskGroup()
    {
        if (m_pending > 0)
            m_token.cancel();
    }

    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void start(Job job)
    {
        ++m_pending;
        m_pool->start([shared = m_shared, token = m_token, job = std::move(job)] {
            Outcome outcome;
            try {
                token.throwIfCancelled();
                outcome.template emplace<T>(job(token));
            } catch (...) {
                outcome.template emplace<std::exception_ptr>(std::current_exception());
            }
            std::lock_guard lock(shared->mutex);
            shared->finished.push_back(std::move(outcome));
            if (shared->wake) {
                shared->wake->finish();
                shared->wake.reset();
            }
        });
    }

    // Jobs started and not yet collected.
    int pending() const { return m_pending; }

    // The next finished job's result; rethrows the job's exception. Nothing when no job is pending.
    QCoro::Task<std::optional<T>> next()
    {
        while (m_pending > 0) {
            QFuture<void> wake;
            {
                std::lock_guard lock(m_shared->mutex);
                if (!m_shared->finished.empty()) {
                    Outcome outcome = std::move(m_shared->finished.front());
                    m_shared->finished.pop_front();
                    --m_pending;
                    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
                        std::rethrow_exception(*error);
                    co_return std::move(std::get<T>(outcome));
                }
                m_shared->wake.emplace();
                m_shared->wake->start();
                wake = m_shared->wake->future();
            }
            co_await wake;
        }
        co_return std::nullopt;
    }

    void cancel() { m_token.cancel(); }

    // Cancels and waits for every pending job, dropping results and errors alike.
    QCoro::Task<> drain()
    {
        cancel();
        while (m_pending > 0) {
            try {
                co_await next();
            } catch (...) {
            }
        }
    }

private:
    using Outcome = std::variant<std::monostate, T, std::exception_ptr>;
    // Shared with the jobs, which may outlive the group.
    struct Shared {
        std::mutex mutex;
        std::deque<Outcome> finished;
        // Set while next() waits; the first job to finish afterwards fulfils it.
        std::optional<QPromise<void>> wake;
    };

    QThreadPool* m_pool;
    std::shared_ptr<Shared> m_shared;
    CancellationToken m_token;
    int m_pending = 0;
};

} // namespace quillmer
