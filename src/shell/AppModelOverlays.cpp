// The hub's full-screen prompts: which overlay is up, the loop's countdown to its next step, and
// the wake-up question.
#include "AppModel.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/OverlayPresenter.h"

#include <QPointer>
#include <QTimer>
#include <cmath>

namespace stillwick {
namespace {

// A prompt the app schedules judges the input of the seconds before it came up by what the
// desktop reported from this long before: keys and clicks, not the pointer's moves.
constexpr double promptWatchLeadSeconds = 3;

// The made-up session of the end-prompt preview.
constexpr double demoSessionSeconds = 1500;
constexpr double demoBreakSeconds = 300;

} // namespace

// Collects what the router decides on. The kind and id come from whatever session is current,
// paused ones included; without a session those two fields keep their defaults.
OverlayRouter::State AppModel::overlayState() const
{
    OverlayRouter::State state;
    state.pendingWake = m_pendingWake;
    state.pendingEnd = m_pendingEnd;
    if (const std::optional<Session> &session = m_sessions->currentSession()) {
        state.runningKind = session->effectiveKind();
        state.runningSessionID = session->id;
    }
    state.breakOverlayEnabled = m_preferences->breakOverlayEnabled();
    return state;
}

// Holds a keyboard watch during the last three seconds of a running session, counted in focused
// time: a 1500 s session qualifies once 1497 s are focused.
void AppModel::watchBeforePrompt()
{
    const auto ending = [this] {
        const std::optional<Session> &session = m_sessions->currentSession();
        return session && session->status == SessionStatus::running &&
               session->plannedDuration - session->liveFocusedDuration(m_platform.clock.now()) <=
                   promptWatchLeadSeconds;
    };
    if (ending()) {
        // A watch already held is kept, so further calls inside the window do not begin it afresh.
        if (!m_promptWatch)
            m_promptWatch = m_platform.keyboard.watch();
        return;
    }
    if (!m_promptWatch)
        return;
    // The prompt that came up watches for itself from when it shows: the watch goes once it does,
    // without a break between the two.
    QTimer::singleShot(0, this, [this, ending] {
        // Asked again because this runs on a later pass of the event loop, when another session
        // may already be in its own last seconds and need the watch.
        if (!ending())
            m_promptWatch.reset();
    });
}

// Derives the overlay from the current state, so callers change the pending fields first and call
// this last.
void AppModel::syncOverlay()
{
    const std::optional<OverlayRoute> route = OverlayRouter::route(overlayState());
    m_overlay->show(route);
    if (OverlayRouter::armsCountdown(route, m_queuedStep.has_value(), m_countdownArmed))
        armCountdown();
}

void AppModel::armCountdown()
{
    if (!m_queuedStep)
        return;
    m_countdownArmed = true;
    const double delay = m_preferences->autoStartDelay();
    // A delay that is NaN, infinite or at most one second becomes one second: 0.5 waits 1000 ms,
    // 10 waits 10000 ms.
    const double wait = std::isfinite(delay) && delay > 1 ? delay : 1.0;
    const QDateTime deadline = m_platform.clock.now().addMSecs(qint64(std::llround(wait * 1000)));
    setAutoStartDeadline(deadline);
    // The earlier countdown is cancelled before its token is replaced; otherwise nothing could
    // stop it and two steps might start.
    stopCountdownTask();
    const CancelToken token;
    m_autoStartTask = token;
    countdownTask(deadline, *m_queuedStep, token);
}

// Parameters are taken by value because the coroutine outlives the call that began it. A deadline
// already reached skips the sleep and starts the step straight away.
QCoro::Task<void> AppModel::countdownTask(QDateTime deadline, CycleStep step, CancelToken token)
{
    QPointer<AppModel> self(this);
    Clock &clock = m_platform.clock;
    const double seconds = secondsBetween(clock.now(), deadline);
    if (seconds > 0)
        co_await clock.sleep(seconds, token);
    // Both can change during the sleep: the countdown may be cancelled, or the hub destroyed.
    // Members may be touched only after this check.
    if (token.isCancelled() || !self)
        co_return;
    // startStep cancels this very token and empties the queue. That does no harm here: the token
    // is not read again and the step is the coroutine's own copy.
    self->startStep(step);
}

void AppModel::stopCountdownTask()
{
    // The field is emptied before the cancel, so a second call finds nothing to do.
    if (std::optional<CancelToken> task = std::exchange(m_autoStartTask, std::nullopt))
        task->cancel();
}

void AppModel::presentEndPrompt(const Session &session, const std::optional<CycleStep> &step)
{
    stopCountdownTask();
    setAutoStartDeadline(std::nullopt);
    // Lowered before syncOverlay, so the router sees this prompt as one whose countdown has not
    // begun.
    m_countdownArmed = false;
    setQueuedStep(step);
    setPendingEnd(SessionEndContext(session));
    syncOverlay();
}

// Ends the countdown but leaves the step queued, so startQueuedStepNow can still start it. The
// armed flag also stays up, which tells the router that this prompt has had its countdown.
void AppModel::userIsChoosing()
{
    if (!m_autoStartDeadline)
        return;
    stopCountdownTask();
    setAutoStartDeadline(std::nullopt);
}

void AppModel::startFromEndPrompt(const FocusMode &mode, std::optional<double> duration)
{
    cancelAutoStart();
    startSession(mode, duration);
}

void AppModel::startQueuedStepNow()
{
    if (!m_queuedStep)
        return;
    // Copied first, since emptying the queue below would take the step away.
    const CycleStep step = *m_queuedStep;
    stopCountdownTask();
    setQueuedStep(std::nullopt);
    startStep(step);
}

void AppModel::noteSleep()
{
    m_wakeHandled = false;
}

void AppModel::handleWake()
{
    // Marked as handled even when an end prompt or a running session keeps the question from being
    // asked, so a repeated notice does not ask it later. noteSleep lowers the flag again.
    const bool repeated = std::exchange(m_wakeHandled, true);
    if (m_pendingEnd) {
        syncOverlay();
        return;
    }
    const std::optional<Session> &session = m_sessions->currentSession();
    // A second notice of one wake-up finds the answer, if any, already given: it asks nothing more.
    if ((session && session->status == SessionStatus::running) || repeated) {
        syncOverlay();
        return;
    }
    presentWakePrompt();
}

void AppModel::presentWakePrompt()
{
    const std::optional<Session> &session = m_sessions->currentSession();
    WakeRequest request;
    // Only a paused session is named in the request; in other cases the prompt has no session to
    // resume or end.
    if (session && session->status == SessionStatus::paused)
        request.pausedSessionID = session->id;
    setPendingWake(request);
    syncOverlay();
}

void AppModel::handleWakeChoice(const WakeChoice &choice)
{
    qCInfo(lcApp, "wake choice: %s", qUtf8Printable(choice.description()));
    // Cleared before the choice is carried out, so an overlay sync triggered by the session change
    // no longer finds the question pending.
    setPendingWake(std::nullopt);
    switch (choice.type) {
    case WakeChoice::Case::start:
        startSession(choice.mode, choice.duration);
        break;
    case WakeChoice::Case::resume:
        m_sessions->resume();
        break;
    case WakeChoice::Case::endPaused:
        // Done before the end rather than after it, because a handler of that end may queue a new
        // step, which a later cancel would drop.
        cancelAutoStart();
        m_sessions->end(true);
        break;
    case WakeChoice::Case::skip:
        m_sessions->recordSkip();
        break;
    }
    syncOverlay();
}

// Goes straight to the prompt, without the clean-up, sound and notification of a real end. The
// break it queues is a real step, though: if the countdown runs out, startStep starts it.
void AppModel::demoSessionEndOverlay()
{
    const QDateTime now = m_platform.clock.now();
    Session session;
    session.id = QUuid::createUuid();
    session.type = SessionType::work;
    session.status = SessionStatus::completed;
    session.startedAt = now.addSecs(-qint64(demoSessionSeconds));
    session.endedAt = now;
    session.plannedDuration = demoSessionSeconds;
    session.focusedDuration = demoSessionSeconds;
    session.lastSeenAt = session.startedAt;
    presentEndPrompt(session, CycleStep::shortBreak(demoBreakSeconds));
}

// Like the setters below, it signals only a real change, and stores the value first so that
// listeners read the new one.
void AppModel::setPendingWake(const std::optional<WakeRequest> &request)
{
    if (m_pendingWake == request)
        return;
    m_pendingWake = request;
    Q_EMIT pendingWakeChanged();
}

void AppModel::setPendingEnd(const std::optional<SessionEndContext> &context)
{
    if (m_pendingEnd == context)
        return;
    m_pendingEnd = context;
    Q_EMIT pendingEndChanged();
}

void AppModel::setQueuedStep(const std::optional<CycleStep> &step)
{
    if (m_queuedStep == step)
        return;
    m_queuedStep = step;
    Q_EMIT queuedStepChanged();
}

void AppModel::setAutoStartDeadline(const std::optional<QDateTime> &deadline)
{
    if (m_autoStartDeadline == deadline)
        return;
    m_autoStartDeadline = deadline;
    Q_EMIT autoStartDeadlineChanged();
}

} // namespace stillwick
