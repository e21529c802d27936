#pragma once

#include "sessions/CycleSettings.h"
#include "sessions/CycleStep.h"
#include "sessions/Session.h"

#include <QObject>
#include <memory>
#include <optional>

namespace stillwick {

class Clock;
class Defaults;
class PreferencesStore;

// The state of the automatic loop: today's completed focus sessions, whether the user stopped
// the loop, and the step expected next (for display). On each completed session it picks the
// step to queue. The count is stored with its day and starts again from zero on a new day in
// the pinned time zone; "stopped" is not stored, so every launch begins armed. Main thread only.
class CycleCoordinator : public QObject {
    Q_OBJECT
public:
    CycleCoordinator(PreferencesStore &preferences, std::shared_ptr<Defaults> defaults, Clock &clock,
                     QObject *parent = nullptr);

    // The preferences' loop settings, clamped; read afresh each time.
    CycleSettings settings() const;
    // Focus sessions completed today while the loop was armed.
    qint64 completedFocusCount() const { return m_completedFocusCount; }
    // The step expected after the running session or the queued step; none when not armed.
    const std::optional<CycleStep> &upcomingStep() const { return m_upcomingStep; }
    bool isStopped() const { return m_isStopped; }
    // Set by a start by hand (false) and by a settings change that turns the loop on (false).
    void setStopped(bool stopped);
    // On, and not stopped.
    bool isArmed() const;
    // Where today's count stands in the round of focus sessions before a long break.
    qint64 positionInRound() const;

    // The step to queue after a completed session, or none.
    std::optional<CycleStep> sessionCompleted(const Session &session);
    // A cancelled focus session stops the loop; a cancelled (skipped) break leaves it armed.
    void sessionCancelled(const Session &session);
    // The focus step that follows a skipped break; changes nothing.
    std::optional<CycleStep> stepAfterSkippedBreak() const;
    // The loop started its own step: what follows that step is upcoming.
    void stepStarted(const CycleStep &step);
    // The user's "Stop loop": stopped, count cleared and stored, nothing upcoming.
    void stop();
    // Clears the count when its day is over.
    void rolloverIfNewDay();
    // What would follow a session of `kind` (none: nothing upcoming).
    void refreshUpcoming(std::optional<ModeKind> kind);

Q_SIGNALS:
    void completedFocusCountChanged();
    void upcomingStepChanged();
    void isStoppedChanged();

private:
    void persist();
    QDateTime startOfToday() const;
    void setCompletedFocusCount(qint64 count);
    void setUpcomingStep(const std::optional<CycleStep> &step);

    PreferencesStore &m_preferences;
    std::shared_ptr<Defaults> m_defaults;
    Clock &m_clock;
    qint64 m_completedFocusCount = 0;
    std::optional<CycleStep> m_upcomingStep;
    bool m_isStopped = false;
};

} // namespace stillwick
