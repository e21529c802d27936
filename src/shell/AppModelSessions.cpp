// The hub's sessions: the shared start, what follows a start and an end, and the blocking pause.
#include "AppModel.h"
#include "blocking/AppBlocker.h"
#include "blocking/DistractionMonitor.h"
#include "planner/PlannerLinks.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/BannerPresenter.h"
#include "shell/FocusLinks.h"
#include "shell/NotificationService.h"
#include "shell/SoundPlayer.h"

namespace stillwick {
namespace {

// What the user reads.
const QString sessionDoneSuffix = QStringLiteral(" session done");
const QString focusedSuffix = QStringLiteral(" focused");
const QString doneSymbol = QStringLiteral("checkmark.circle");

} // namespace

// Clears the queue and countdown first, so that a pending automatic step cannot start on top of
// this session. The day's rollover comes before the refresh, which then works from the new day's
// state.
void AppModel::startSession(const FocusMode &mode, std::optional<double> duration,
                            const std::optional<SessionLink> &link)
{
    cancelAutoStart();
    m_notifications->requestAuthorizationIfNeeded();
    m_sessions->start(mode, duration, link);
    m_cycle->setStopped(false);
    m_cycle->rolloverIfNewDay();
    m_cycle->refreshUpcoming(mode.kind);
}

// Starts a step of the cycle with the mode set for its type; a step that is not focus takes the
// break mode. The length comes from the step, not from the mode.
void AppModel::startStep(const CycleStep &step)
{
    const CycleSettings settings = m_cycle->settings();
    const std::optional<QUuid> wanted =
        step.type == CycleStep::Case::focus ? settings.focusModeID : settings.breakModeID;
    const FocusMode mode = m_modes->mode(wanted, step.kind());
    // This empties m_queuedStep while the step is still needed below, so callers must pass a copy
    // and never the field's own value. Both countdownTask and startQueuedStepNow do so.
    cancelAutoStart();
    m_notifications->requestAuthorizationIfNeeded();
    m_sessions->start(mode, step.seconds);
    m_cycle->stepStarted(step);
}

// The active mode wins whenever there is one, without a comparison with the session passed in; the
// stored mode id is used only without it.
FocusMode AppModel::modeFor(const Session &session) const
{
    if (const std::optional<FocusMode> &active = m_sessions->activeMode())
        return *active;
    return m_modes->mode(session.modeID, session.effectiveKind());
}

void AppModel::handleSessionStarted(const Session &session)
{
    // Noted so that adoptRunningSession leaves this session alone.
    m_monitoredSessionID = session.id;
    m_distraction->sessionDidStart(modeFor(session));
    setPendingEnd(std::nullopt);
    syncOverlay();
}

// Turns monitoring on for a running session that has no active mode. Its mode is therefore looked
// up by the stored id, and recording the session's id makes a repeated call do nothing.
void AppModel::adoptRunningSession()
{
    const std::optional<Session> &session = m_sessions->currentSession();
    // A session started in this run was handed over by its start.
    if (!session || session->status != SessionStatus::running || m_sessions->activeMode() ||
        m_monitoredSessionID == session->id)
        return;
    m_monitoredSessionID = session->id;
    qCInfo(lcApp, "blocking resumed for a recovered session");
    m_distraction->sessionDidStart(modeFor(*session));
}

// Shared by completed and cancelled sessions, and run before either decides on a prompt. The pause
// is held both here and in the monitor, so both are cleared; otherwise it could carry over into
// the next session.
void AppModel::cleanUpAfter(const Session &session)
{
    m_focusLinks->sessionEnded();
    m_blocker->restoreAll();
    m_distraction->reset();
    setBlockingPausedUntil(std::nullopt);
    m_distraction->setBlockingPausedUntil(std::nullopt);
    // The habit id is copied out before any waiting begins, so the session need not outlive this
    // call.
    pushToVerdale(session);
}

void AppModel::handleSessionCompleted(const Session &session)
{
    cleanUpAfter(session);
    if (m_preferences->soundsEnabled())
        m_sounds->play(m_preferences->soundName(
            session.effectiveKind() == ModeKind::rest ? SoundEvent::breakEnd : SoundEvent::sessionEnd));
    m_notifications->notifySessionEnded(session);
    const std::optional<CycleStep> step = m_cycle->sessionCompleted(session);
    presentEndPrompt(session, step);
}

// A skipped break leads on to the end prompt with the next step, while a plain cancel drops the
// queue and any prompt. In both cases the cycle hears of the cancel first.
void AppModel::handleSessionCancelled(const Session &session)
{
    cleanUpAfter(session);
    if (m_isSkippingBreak) {
        m_isSkippingBreak = false;
        m_cycle->sessionCancelled(session);
        presentEndPrompt(session, m_cycle->stepAfterSkippedBreak());
        return;
    }
    m_cycle->sessionCancelled(session);
    cancelAutoStart();
    setPendingEnd(std::nullopt);
    syncOverlay();
}

void AppModel::showFallbackBanner(const Session &session)
{
    m_banner->show({session.shownName() + sessionDoneSuffix,
                    TimeFormatting::compact(session.focusedDuration) + focusedSuffix,
                    doneSymbol,
                    std::nullopt,
                    {}},
                   fallbackBannerSeconds);
}

void AppModel::startFromNotification(ModeKind kind)
{
    // No mode id is given, so the store picks one for the kind, and the length is left open.
    startSession(m_modes->mode(std::nullopt, kind));
}

void AppModel::setBlockingPausedUntil(const std::optional<QDateTime> &until)
{
    if (m_blockingPausedUntil == until)
        return;
    m_blockingPausedUntil = until;
    Q_EMIT blockingPausedUntilChanged();
}

void AppModel::pauseBlocking(int minutes)
{
    // Counted from now, so a new pause replaces the earlier one instead of adding to it: 15
    // minutes gives 900 s. The widening comes before the multiplication, which keeps large values
    // from overflowing an int.
    const QDateTime until = m_platform.clock.now().addSecs(qint64(minutes) * 60);
    setBlockingPausedUntil(until);
    m_distraction->setBlockingPausedUntil(until);
    qCInfo(lcApp, "blocking paused for %d minutes", minutes);
}

std::optional<double> AppModel::blockingPauseRemaining(const QDateTime &asOf) const
{
    // The end instant itself no longer counts as paused, so a pause of zero minutes reports
    // nothing.
    if (!m_blockingPausedUntil || !(asOf < *m_blockingPausedUntil))
        return std::nullopt;
    return secondsBetween(asOf, *m_blockingPausedUntil);
}

// Tells whether the running session's mode has something to block. A blocking pause is not
// considered here; blockingPauseRemaining answers for that.
bool AppModel::isBlockingActive() const
{
    const std::optional<Session> &session = m_sessions->currentSession();
    if (!session || session->status != SessionStatus::running)
        return false;
    const FocusMode mode = modeFor(*session);
    // Sites count only in focus modes and are checked before the app rule, so a focus mode with
    // blocked sites is active even when that rule is off.
    if (mode.kind == ModeKind::focus && !mode.blockedSites.isEmpty())
        return true;
    if (mode.apps.isEmpty())
        return false;
    switch (mode.rule) {
    case AppRule::allowList:
        return mode.hidesAnythingOffList;
    case AppRule::blockList:
        return mode.hidesBlockedApps;
    case AppRule::off:
        return false;
    }
    return false;
}

void AppModel::skipBreak()
{
    const std::optional<Session> &session = m_sessions->currentSession();
    if (!session || session->effectiveKind() != ModeKind::rest)
        return;
    // Raised before the end, because handleSessionCancelled reads it to tell a skipped break from
    // a plain cancel.
    m_isSkippingBreak = true;
    m_sessions->end(true);
    // An end the engine refused reported nothing: the flag must not leak into a later cancel.
    m_isSkippingBreak = false;
}

// Goes further than userIsChoosing: the queued step is dropped too. A pending end prompt stays as
// it is, for the caller to clear.
void AppModel::cancelAutoStart()
{
    stopCountdownTask();
    setQueuedStep(std::nullopt);
    setAutoStartDeadline(std::nullopt);
}

} // namespace stillwick
