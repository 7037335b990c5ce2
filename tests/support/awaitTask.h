#pragma once

#include <QEventLoop>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace quillmer::test {

namespace detail {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
};

template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, QEventLoop* loop, Outcome<T>* outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

} // namespace detail

// Runs a coroutine to its end on a nested event loop and returns its result, or rethrows
// what it threw. (QCoro::waitFor never returns when the coroutine throws.)
template <class T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    detail::Outcome<T> outcome;
    auto driver = detail::drive(std::move(task), &loop, &outcome);
    if (!outcome.done)
        loop.exec();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace quillmer::test
