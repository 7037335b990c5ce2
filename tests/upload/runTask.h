#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace quillmer::test {

namespace detail {

template <class T>
struct Caught {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<Caught<T>> catching(QCoro::Task<T> task)
{
    Caught<T> caught;
    try {
        caught.value.emplace(co_await task);
    } catch (...) {
        caught.error = std::current_exception();
    }
    co_return caught;
}

struct CaughtVoid {
    std::exception_ptr error;
};

inline QCoro::Task<CaughtVoid> catchingVoid(QCoro::Task<> task)
{
    CaughtVoid caught;
    try {
        co_await task;
    } catch (...) {
        caught.error = std::current_exception();
    }
    co_return caught;
}

} // namespace detail

// Runs a coroutine to its end on this thread's event loop and returns its result or rethrows its
// exception. (QCoro::waitFor alone never returns when the coroutine throws.)
template <class T>
T runTask(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        if (std::exception_ptr error = QCoro::waitFor(detail::catchingVoid(std::move(task))).error)
            std::rethrow_exception(error);
    } else {
        detail::Caught<T> caught = QCoro::waitFor(detail::catching<T>(std::move(task)));
        if (caught.error)
            std::rethrow_exception(caught.error);
        return std::move(*caught.value);
    }
}

} // namespace quillmer::test
