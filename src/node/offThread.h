#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace quillmer {

// Runs blocking work (one of the node client's exchanges, say) on a thread pool and awaits it
// from a coroutine. Whatever the work throws is rethrown to the awaiting coroutine with its own
// type, which a plain QFuture would lose.
//
// g++ 12 may destroy a temporary inside a co_await expression twice: name the work first,
// `auto work = [api] { ... }; co_await offThread(std::move(work));`.
template <class F>
QCoro::Task<std::invoke_result_t<F&>> offThread(F work, QThreadPool* pool = QThreadPool::globalInstance())
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        QFuture<std::exception_ptr> future = QtConcurrent::run(pool, [work = std::move(work)]() mutable {
            try {
                work();
                return std::exception_ptr();
            } catch (...) {
                return std::current_exception();
            }
        });
        const std::exception_ptr error = co_await future;
        if (error)
            std::rethrow_exception(error);
    } else {
        struct Outcome {
            std::optional<R> value;
            std::exception_ptr error;
        };
        QFuture<Outcome> future = QtConcurrent::run(pool, [work = std::move(work)]() mutable {
            Outcome o;
            try {
                o.value.emplace(work());
            } catch (...) {
                o.error = std::current_exception();
            }
            return o;
        });
        Outcome outcome = co_await future;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.value);
    }
}

} // namespace quillmer
