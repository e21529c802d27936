/*
 * Connects system and display sleep signals to the session manager. Both kinds of sleep share one
 * handler and both kinds of wake another, so the handlers must bear being called twice in a row.
 * Nothing is observed until start() runs.
 */
#include "SleepWakeMonitor.h"

#include "platform/Clock.h"
#include "platform/SleepWakeSource.h"
#include "sessions/SessionManager.h"

namespace stillwick {

SleepWakeMonitor::SleepWakeMonitor(SessionManager &manager, SleepWakeSource &source, Clock &clock,
                                   QObject *parent)
    : QObject(parent), m_manager(manager), m_source(source), m_clock(clock)
{
}

void SleepWakeMonitor::start()
{
    // A second set of connections would run each handler twice per signal.
    if (!m_observers.isEmpty())
        return;
    m_observers.append(connect(&m_source, &SleepWakeSource::willSleep, this, &SleepWakeMonitor::handleSleep));
    m_observers.append(connect(&m_source, &SleepWakeSource::didWake, this, &SleepWakeMonitor::handleWake));
    m_observers.append(
        connect(&m_source, &SleepWakeSource::screensDidSleep, this, &SleepWakeMonitor::handleSleep));
    m_observers.append(
        connect(&m_source, &SleepWakeSource::screensDidWake, this, &SleepWakeMonitor::handleWake));
}

void SleepWakeMonitor::handleSleep()
{
    // Once the first sleep signal has paused the session, a second one finds it no longer running
    // and stops here.
    const std::optional<Session> &session = m_manager.currentSession();
    // A paused session keeps its own reason; a break runs on through the sleep.
    if (!session || session->status != SessionStatus::running || session->effectiveKind() == ModeKind::rest)
        return;
    m_manager.pause(PauseReason::systemSleep);
}

void SleepWakeMonitor::handleWake()
{
    // The tick comes first so that onWake sees the session state as of now, not as of before the
    // sleep.
    m_manager.tick(m_clock.now());
    if (onWake)
        onWake();
}

} // namespace stillwick
