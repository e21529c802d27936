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

} // namespace stillwick
