#pragma once

#include "platform/Clock.h"

#include <QTimeZone>
#include <map>

namespace stillwick {

// A clock that only moves when told. advance() runs every call that falls due, in deadline
// order, with now() set to each call's own deadline while it runs. setNow() steps the wall clock
// alone, as a resume or the user may: the monotonic reading moves only with advance().
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<ClockTimer> callAfter(double seconds, std::function<void()> fire) override;
    std::unique_ptr<ClockTimer> callEvery(double interval, std::function<void()> fire) override;

    void setNow(const QDateTime &instant);
    void advance(double seconds);
    // Number of scheduled calls still waiting.
    int pendingCount() const;
    // Seconds until the next scheduled call, or -1 when none is waiting.
    double secondsUntilNext() const;

private:
    struct Entry {
        qint64 deadlineMs;
        qint64 intervalMs; // 0 for a single call
        std::function<void()> fire;
    };
    struct State {
        qint64 nowMs = 0;
        // The monotonic reading is nowMs less this, which setNow() moves with nowMs.
        qint64 steppedMs = 0;
        quint64 nextId = 1;
        std::map<quint64, Entry> entries;
    };
    std::unique_ptr<ClockTimer> schedule(double seconds, double interval, std::function<void()> fire);

    std::shared_ptr<State> m_state;
};

} // namespace stillwick
