#pragma once

#include "TestSupport.h"

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace stillwick::test {

// Runs the event loop until the task ends and returns its result or rethrows its exception
// (QCoro::waitFor swallows exceptions and then waits for ever).
namespace detail {

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done)
{
    try {
        result = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

inline QCoro::Task<void> settleVoid(QCoro::Task<void> task, std::exception_ptr &error, bool &done)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

} // namespace detail

template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 15000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    detail::settle(std::move(task), result, error, done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 15000)
{
    std::exception_ptr error;
    bool done = false;
    detail::settleVoid(std::move(task), error, done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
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
