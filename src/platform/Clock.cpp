/*
 * Turns timers and cancellation into awaitable sleeps, and builds a time limit for tasks on top of
 * them. A sleep has two possible wakers, the timer and the token; both complete the same one-shot
 * event, so the coroutine resumes once. In waitAtMost() the last finished task and the expired
 * limit race in the same way.
 */
#include "Clock.h"

namespace stillwick {

SleepAwaiter::SleepAwaiter(Clock &clock, double seconds, CancelToken token)
    : m_clock(&clock), m_seconds(seconds), m_token(std::move(token))
{
}

SleepAwaiter::SleepAwaiter(SleepAwaiter &&) noexcept = default;

SleepAwaiter::~SleepAwaiter()
{
    if (m_cancelId != 0)
        m_token.removeCallback(m_cancelId);
}

bool SleepAwaiter::await_ready() const noexcept
{
    return m_token.isCancelled();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_woken.wait().await_suspend(handle);
    // The callbacks hold this copy, not the awaiter, which the resumed coroutine may destroy while
    // they run.
    Completion woken = m_woken;
    // Not a timer of the clock's: a fake clock would hold it until a test moves time.
    if (m_seconds <= 0)
        woken.complete(Wake::later);
    else
        m_timer = m_clock->callAfter(m_seconds, [woken]() mutable { woken.complete(Wake::now); });
    m_cancelId = m_token.onCancel([woken]() mutable { woken.complete(Wake::now); });
}

bool SleepAwaiter::await_resume()
{
    if (m_cancelId != 0) {
        m_token.removeCallback(m_cancelId);
        m_cancelId = 0;
    }
    m_timer.reset();
    // Whichever woke it first decided; the other found it done.
    return !m_token.isCancelled();
}

QCoro::Task<void> waitAtMost(Clock &clock, double seconds, std::vector<QCoro::Task<void>> tasks)
{
    if (tasks.empty())
        co_return;
    Completion finished;
    CancelToken limit;
    // Shared, because a task that outlasts the limit still counts down after this coroutine has
    // returned.
    auto left = std::make_shared<std::size_t>(tasks.size());
    for (QCoro::Task<void> &task : tasks) {
        // Passed as parameters, which live in the coroutine's frame; captures would go with the
        // lambda at the end of the statement.
        [](QCoro::Task<void> work, std::shared_ptr<std::size_t> count, Completion done) -> QCoro::Task<void> {
            co_await std::move(work);
            if (--*count == 0)
                done.complete(Wake::later);
        }(std::move(task), left, finished);
    }
    [](Clock &timer, double limitSeconds, CancelToken token, Completion done) -> QCoro::Task<void> {
        if (co_await timer.sleep(limitSeconds, token))
            done.complete(Wake::later);
    }(clock, seconds, limit, finished);
    co_await finished.wait();
    // When the tasks came first, this ends the limit's sleep and frees its timer.
    limit.cancel();
}

QCoro::Task<void> waitAtMost(Clock &clock, double seconds, QCoro::Task<void> task)
{
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(std::move(task));
    co_await waitAtMost(clock, seconds, std::move(tasks));
}

} // namespace stillwick
