/*
 * Keeps time in milliseconds that moves only when told to: advance() lets time pass and runs the
 * timers that fall due, while setNow() steps the wall clock and runs none. Clock and timer handles
 * share one State, which the handles hold weakly, so a handle may outlive the clock.
 */
#include "FakeClock.h"

#include <QTimeZone>
#include <cmath>

namespace stillwick {
namespace {

qint64 toMs(double seconds)
{
    // Rounds, as 1.005 * 1000 comes out just below 1005 and a plain cast would give 1004.
    return qint64(std::llround(seconds * 1000));
}

} // namespace

FakeClock::FakeClock(QDateTime start) : m_state(std::make_shared<State>())
{
    m_state->nowMs = start.toMSecsSinceEpoch();
}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_state->nowMs, Qt::UTC);
}

qint64 FakeClock::monotonicMs() const
{
    return m_state->nowMs - m_state->steppedMs;
}

void FakeClock::setNow(const QDateTime &instant)
{
    const qint64 target = instant.toMSecsSinceEpoch();
    // The step is taken out again in monotonicMs(): going from 10000 to 70000 adds 60000 here, so
    // monotonic time stays as it was. Deadlines are not shifted.
    m_state->steppedMs += target - m_state->nowMs;
    m_state->nowMs = target;
}

std::unique_ptr<ClockTimer> FakeClock::callAfter(double seconds, std::function<void()> fire)
{
    return schedule(seconds, 0, std::move(fire));
}

std::unique_ptr<ClockTimer> FakeClock::callEvery(double interval, std::function<void()> fire)
{
    return schedule(interval, interval, std::move(fire));
}

std::unique_ptr<ClockTimer> FakeClock::schedule(double seconds, double interval, std::function<void()> fire)
{
    class Handle final : public ClockTimer {
    public:
        Handle(std::weak_ptr<State> state, quint64 id) : m_state(std::move(state)), m_id(id) {}
        ~Handle() override
        {
            // Dropping the handle cancels the timer; for a one-shot that has fired, the id is gone
            // and erase() does nothing.
            if (auto state = m_state.lock())
                state->entries.erase(m_id);
        }

    private:
        std::weak_ptr<State> m_state;
        quint64 m_id;
    };
    const quint64 id = m_state->nextId++;
    // An interval of 0 marks a one-shot, so a tiny positive one is raised to 1 ms to keep
    // repeating.
    m_state->entries.emplace(id,
                             Entry{m_state->nowMs + std::max<qint64>(0, toMs(seconds)),
                                   interval > 0 ? std::max<qint64>(1, toMs(interval)) : 0, std::move(fire)});
    return std::make_unique<Handle>(m_state, id);
}

void FakeClock::advance(double seconds)
{
    // Keeps the state alive should a callback destroy the clock.
    auto state = m_state;
    const qint64 target = state->nowMs + std::max<qint64>(0, toMs(seconds));
    for (;;) {
        // Searched afresh each round, since a callback may add or cancel timers; one it adds
        // within the target still runs in this call.
        auto due = state->entries.end();
        for (auto it = state->entries.begin(); it != state->entries.end(); ++it) {
            if (it->second.deadlineMs <= target &&
                (due == state->entries.end() || it->second.deadlineMs < due->second.deadlineMs))
                due = it;
        }
        if (due == state->entries.end())
            break;
        state->nowMs = std::max(state->nowMs, due->second.deadlineMs);
        // Copied because the callback may drop its own handle, which erases the entry. A repeating
        // timer moves on from its deadline, so with a 1 s interval advance(3.5) fires at 1, 2 and
        // 3 s and leaves 4 s pending.
        std::function<void()> fire = due->second.fire;
        if (due->second.intervalMs > 0)
            due->second.deadlineMs += due->second.intervalMs;
        else
            state->entries.erase(due);
        fire();
    }
    state->nowMs = std::max(state->nowMs, target);
}

int FakeClock::pendingCount() const
{
    // A repeating timer counts as one until its handle goes; a one-shot stops counting just before
    // its callback runs.
    return int(m_state->entries.size());
}

double FakeClock::secondsUntilNext() const
{
    if (m_state->entries.empty())
        return -1;
    qint64 next = m_state->entries.begin()->second.deadlineMs;
    for (const auto &entry : m_state->entries)
        next = std::min(next, entry.second.deadlineMs);
    return double(next - m_state->nowMs) / 1000.0;
}

} // namespace stillwick
