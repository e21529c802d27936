#pragma once

#include "TestSupport.h"
#include "testing/TaskOutcome.h"

#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace stillwick::test {

// Runs the event loop until the task ends and returns its result or rethrows its exception
// (QCoro::waitFor swallows exceptions and then waits for ever). Only for tasks that wait on
// real outside events; a task on a FakeClock is driven with start() and the clock.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 15000)
{
    const auto outcome = start(std::move(task));
    if (!waitUntil([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// The error a task ends with, or nothing when it succeeds.
template <typename Error, typename T> std::optional<Error> failure(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace stillwick::test
