#pragma once

#include "platform/Clock.h"

namespace stillwick {

// Wall time from the system; waits and the monotonic reading count time spent in suspend
// (CLOCK_BOOTTIME), unlike Qt's timers, which stop while the machine sleeps.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<ClockTimer> callAfter(double seconds, std::function<void()> fire) override;
    std::unique_ptr<ClockTimer> callEvery(double interval, std::function<void()> fire) override;
};

} // namespace stillwick
