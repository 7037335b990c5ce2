#pragma once

#include "base/errorText.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

namespace quillmer {

namespace detail {

struct StepFailure {
    std::exception_ptr failure;

    bool failed() const { return failure != nullptr; }
    // The failure's user-facing description.
    QString failureText() const { return errorText(failure); }
    // Whether the failure is the caller's own cancel (a pause, or the engine going away).
    bool cancelled() const { return isCancel(failure); }
};

} // namespace detail

// What one awaited step of an upload gave: its result, or the failure it ended with, side by
// side, so the code after the step decides without a try block of its own.
template <class T>
struct StepOutcome : detail::StepFailure {
    std::optional<T> value;
};

template <>
struct StepOutcome<void> : detail::StepFailure {
};

// Awaits a step and hands back its outcome; never throws. Pass the step as a named task
// (`QCoro::Task<X> step = ...; co_await attempt(std::move(step))`).
template <class T>
QCoro::Task<StepOutcome<T>> attempt(QCoro::Task<T> step)
{
    StepOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(step);
        else
            outcome.value.emplace(co_await std::move(step));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace quillmer
