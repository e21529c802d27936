#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace stillwick::test {

// How a task started with start() ended, once it has.
template <typename T> struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};
template <> struct TaskOutcome<void> {
    bool done = false;
    std::exception_ptr error;
};

namespace detail {

template <typename T> QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

} // namespace detail

// Runs `task` to its first wait and records how it ends, without any event loop: the caller
// moves a FakeClock (or lets real events arrive) and then looks at the outcome. A task that
// never waits has its outcome at once.
template <typename T> std::shared_ptr<TaskOutcome<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<TaskOutcome<T>>();
    detail::settle(std::move(task), out);
    return out;
}

} // namespace stillwick::test
