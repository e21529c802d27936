#include "Clock.h"

namespace stillwick {

struct SleepAwaiter::Shared {
    std::coroutine_handle<> handle;
    bool resumed = false;
    bool cancelled = false;

    void resume(bool byCancel)
    {
        if (resumed)
            return;
        resumed = true;
        cancelled = byCancel;
        handle.resume();
    }
};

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
    return m_token.isCancelled() || m_seconds <= 0;
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_shared = std::make_shared<Shared>();
    m_shared->handle = handle;
    auto shared = m_shared;
    m_timer = m_clock->callAfter(m_seconds, [shared] { shared->resume(false); });
    m_cancelId = m_token.onCancel([shared] { shared->resume(true); });
}

bool SleepAwaiter::await_resume()
{
    if (m_cancelId != 0) {
        m_token.removeCallback(m_cancelId);
        m_cancelId = 0;
    }
    m_timer.reset();
    if (m_shared)
        return !m_shared->cancelled;
    return !m_token.isCancelled();
}

} // namespace stillwick
