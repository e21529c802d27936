#pragma once

#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick::test {

// Runs a task to its first wait and stores its result when it finishes, so a test can move a
// FakeClock and look at the result afterwards.
template <typename T> QCoro::Task<void> storeResult(QCoro::Task<T> task, std::optional<T> &out)
{
    out = co_await std::move(task);
}

} // namespace stillwick::test
