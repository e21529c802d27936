#pragma once

#include <QObject>
#include <QString>

namespace stillwick {

// The computer and its displays going to sleep and waking up.
//
// Signals arrive on the main thread. Slots connected to willSleep() run before the system may
// sleep: a backend that can hold sleep back (logind's delay lock) holds it until every slot
// has returned, so work done there (saving a pause) is on disk before the machine stops.
class SleepWakeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching; calling it again does nothing.
    virtual void start() = 0;
    // Whether system sleep is seen at all (no system bus: not), and why not, for diagnostics.
    virtual bool systemSleepSupported() const = 0;
    virtual QString unsupportedReason() const = 0;

Q_SIGNALS:
    void willSleep();
    void didWake();
    void screensDidSleep();
    void screensDidWake();
};

} // namespace stillwick
