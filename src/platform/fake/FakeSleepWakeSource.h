#pragma once

#include "platform/SleepWakeSource.h"

namespace stillwick {

// Sleep and wake on demand, for unit tests and the self-check.
class FakeSleepWakeSource final : public SleepWakeSource {
    Q_OBJECT
public:
    using SleepWakeSource::SleepWakeSource;

    void start() override { ++m_starts; }
    bool systemSleepSupported() const override { return true; }
    QString unsupportedReason() const override { return {}; }

    int startCount() const { return m_starts; }

    void sleep() { Q_EMIT willSleep(); }
    void wake() { Q_EMIT didWake(); }
    void screensSleep() { Q_EMIT screensDidSleep(); }
    void screensWake() { Q_EMIT screensDidWake(); }

private:
    int m_starts = 0;
};

} // namespace stillwick
