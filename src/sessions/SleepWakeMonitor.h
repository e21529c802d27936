#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <functional>

namespace stillwick {

class Clock;
class SessionManager;
class SleepWakeSource;

// Nobody focuses on a sleeping computer, but being away is what a break is for: sleep of the
// system or its displays pauses a running focus session (as caused by sleep) and leaves a
// running break alone; a wake moves the session clock on at once, so a break that ran out
// during the sleep completes now, and then tells the hub.
//
// A wake usually arrives twice (system and displays); the second finds nothing more to do but
// still calls onWake.
class SleepWakeMonitor : public QObject {
    Q_OBJECT
public:
    SleepWakeMonitor(SessionManager &manager, SleepWakeSource &source, Clock &clock,
                     QObject *parent = nullptr);

    // Starts observing; calling it again does nothing.
    void start();
    // The registrations made by start(), in order: sleep, wake, display sleep, display wake.
    qsizetype observerCount() const { return m_observers.size(); }

    // After each wake, once the clock has moved on.
    std::function<void()> onWake;

private:
    // Handled at once, not later: the source delivers on the main thread, and the pause must
    // be saved before the source lets the system sleep.
    void handleSleep();
    void handleWake();

    SessionManager &m_manager;
    SleepWakeSource &m_source;
    Clock &m_clock;
    QList<QMetaObject::Connection> m_observers;
};

} // namespace stillwick
