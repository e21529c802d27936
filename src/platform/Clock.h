#pragma once

#include "CancelToken.h"
#include "Coroutines.h"

#include <QDateTime>
#include <coroutine>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace stillwick {

// A scheduled call; destroying the handle cancels it. Safe to destroy from inside its own call.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock;

// `co_await clock.sleep(seconds, token)` inside a coroutine: true once the time has passed,
// false as soon as the token is cancelled (at once when it already is). Either wakes the
// coroutine inside the timer's or the cancellation's own call. A sleep of no time (or less)
// wakes it from the event loop, whatever the clock: the code after it runs once the caller
// and what the event loop has already queued have returned.
class SleepAwaiter {
public:
    SleepAwaiter(Clock &clock, double seconds, CancelToken token);
    SleepAwaiter(SleepAwaiter &&) noexcept;
    ~SleepAwaiter();

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    Clock *m_clock;
    double m_seconds;
    CancelToken m_token;
    Completion m_woken;
    std::unique_ptr<ClockTimer> m_timer;
    int m_cancelId = 0;
};

// The time source of every service that reads the time or waits. The system clock counts
// time the machine spent suspended; tests use FakeClock and move time by hand.
class Clock {
public:
    virtual ~Clock() = default;

    // The current instant, in UTC.
    virtual QDateTime now() const = 0;
    // Milliseconds from an arbitrary start on a clock that only runs forward, whatever is done to
    // the wall clock (a step at a resume, the user setting it): for spans between two moments.
    virtual qint64 monotonicMs() const = 0;

    // Calls `fire` once, `seconds` from now.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> callAfter(double seconds,
                                                                std::function<void()> fire) = 0;
    // Calls `fire` every `interval` seconds until the handle is destroyed.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> callEvery(double interval,
                                                                std::function<void()> fire) = 0;

    SleepAwaiter sleep(double seconds, CancelToken token = {}) { return SleepAwaiter(*this, seconds, token); }
};

// Returns once every task is done, or `seconds` on `clock` have passed, whichever comes first;
// a task not done by then goes on by itself.
QCoro::Task<void> waitAtMost(Clock &clock, double seconds, std::vector<QCoro::Task<void>> tasks);
QCoro::Task<void> waitAtMost(Clock &clock, double seconds, QCoro::Task<void> task);

} // namespace stillwick
