#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>

namespace quillmer {

namespace detail {

template <class Result>
struct PoolOutcome {
    std::optional<Result> value;
    std::exception_ptr error;
};

template <>
struct PoolOutcome<void> {
    std::exception_ptr error;
};

template <class Result>
QCoro::Task<Result> awaitPoolOutcome(QFuture<PoolOutcome<Result>> future)
{
    PoolOutcome<Result> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome.value);
}

} // namespace detail

// The one way this project runs blocking work (a file hash, one of the node client's exchanges, a
// folder walk) from a coroutine: the work runs on `pool` (the engine's, a private one, or
// QThreadPool::globalInstance()) and the awaiting coroutine resumes on its own thread with the
// result. Any exception the work throws crosses back with its own type (QtConcurrent alone would
// wrap what is not a QException). The work runs to its end even when the awaiting coroutine is
// gone, so it must own (or share) everything it touches; to end it early, give it a CancelToken.
//
// Deliberately not a coroutine, and called with a named work object: g++ 12 destroys twice a
// temporary of class type that is created inside a co_await expression (a lambda written in
// place, or an argument converted to a coroutine's parameter type). Every co_await in this
// project therefore passes named lvalues of the exact parameter types.
template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> runOnPool(QThreadPool* pool, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    QFuture<detail::PoolOutcome<Result>> future = QtConcurrent::run(pool, [work = std::move(work)]() mutable {
        detail::PoolOutcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    return detail::awaitPoolOutcome<Result>(std::move(future));
}

} // namespace quillmer
