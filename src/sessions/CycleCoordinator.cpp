/*
 * Moves the loop on as sessions end: a completed focus session raises the day's count, which is
 * stored and then handed to the planner to choose the next step. Settings are read from the
 * preferences at each use, so a change counts from the next call on, but the upcoming step shows
 * it only after a refresh. The count and its day are written together, because the count means
 * nothing without the day it belongs to.
 */
#include "CycleCoordinator.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "sessions/CyclePlanner.h"
#include "sessions/Logging.h"
#include "sessions/PreferencesStore.h"

#include <QTimeZone>

namespace stillwick {
namespace {

const QString countKey = QStringLiteral("cycleCompletedFocusCount");
const QString countDateKey = QStringLiteral("cycleCountDate");

} // namespace

CycleCoordinator::CycleCoordinator(PreferencesStore &preferences, std::shared_ptr<Defaults> defaults,
                                   Clock &clock, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_defaults(std::move(defaults)), m_clock(clock)
{
    // Loaded before the rollover check, which can then clear a count left from an earlier day.
    m_completedFocusCount = m_defaults->intValue(countKey).value_or(0);
    rolloverIfNewDay();
    refreshUpcoming(std::nullopt);
}

CycleSettings CycleCoordinator::settings() const
{
    return m_preferences.cycle().sanitized();
}

void CycleCoordinator::setStopped(bool stopped)
{
    if (m_isStopped == stopped)
        return;
    m_isStopped = stopped;
    Q_EMIT isStoppedChanged();
}

bool CycleCoordinator::isArmed() const
{
    return settings().isEnabled && !m_isStopped;
}

qint64 CycleCoordinator::positionInRound() const
{
    const qint64 n = settings().focusSessionsBeforeLongBreak;
    // With a round of 4, counts 3, 4 and 5 give positions 3, 0 and 1.
    return n < 1 ? 0 : m_completedFocusCount % n;
}

std::optional<CycleStep> CycleCoordinator::sessionCompleted(const Session &session)
{
    if (!isArmed()) {
        refreshUpcoming(std::nullopt);
        return std::nullopt;
    }
    // Must come before the increment: a session that ends after midnight turns yesterday's 3 into
    // 0 and then counts as 1, not as a 4th that earns a long break.
    rolloverIfNewDay();
    const ModeKind kind = session.effectiveKind();
    if (kind == ModeKind::focus) {
        setCompletedFocusCount(m_completedFocusCount + 1);
        persist();
    }
    const std::optional<CycleStep> step = CyclePlanner(settings()).next(kind, m_completedFocusCount);
    if (!step) {
        refreshUpcoming(std::nullopt);
        return std::nullopt;
    }
    qCInfo(lcCycle, "queued %s after %s", qUtf8Printable(step->title()), qUtf8Printable(session.shownName()));
    // The queued step is treated as if it were already running, so what shows as upcoming is the
    // step after it.
    refreshUpcoming(step->kind());
    return step;
}

void CycleCoordinator::sessionCancelled(const Session &session)
{
    if (session.effectiveKind() == ModeKind::focus) {
        stop();
        return;
    }
    qCInfo(lcCycle, "break skipped; loop stays armed");
    refreshUpcoming(ModeKind::rest);
}

std::optional<CycleStep> CycleCoordinator::stepAfterSkippedBreak() const
{
    if (!isArmed())
        return std::nullopt;
    return CyclePlanner(settings()).next(ModeKind::rest, m_completedFocusCount);
}

void CycleCoordinator::stepStarted(const CycleStep &step)
{
    // After a completion this is already so; after a skipped break it was what follows the break.
    refreshUpcoming(step.kind());
}

void CycleCoordinator::stop()
{
    setStopped(true);
    setCompletedFocusCount(0);
    persist();
    setUpcomingStep(std::nullopt);
}

void CycleCoordinator::rolloverIfNewDay()
{
    const QTimeZone zone = m_preferences.timeZone();
    const QDate today = m_clock.now().toTimeZone(zone).date();
    // A missing or unreadable date counts as another day, and so does a later date left by a clock
    // since set back.
    if (const std::optional<QString> stored = m_defaults->stringValue(countDateKey)) {
        const QDateTime day = QDateTime::fromString(*stored, Qt::ISODateWithMs);
        if (day.isValid() && day.toTimeZone(zone).date() == today)
            return;
    }
    if (m_completedFocusCount != 0) {
        qCInfo(lcCycle, "new day: resetting cycle position");
        setCompletedFocusCount(0);
    }
    // Runs even when the count was already zero, so that the stored date becomes today and later
    // calls return early.
    persist();
}

void CycleCoordinator::refreshUpcoming(std::optional<ModeKind> kind)
{
    if (!isArmed() || !kind) {
        setUpcomingStep(std::nullopt);
        return;
    }
    // A running focus session will have been counted by the time it completes.
    const qint64 count = *kind == ModeKind::focus ? m_completedFocusCount + 1 : m_completedFocusCount;
    // With a round of 4 and 3 sessions counted, a running focus session is planned as the 4th, so
    // a long break is shown.
    setUpcomingStep(CyclePlanner(settings()).next(*kind, count));
}

void CycleCoordinator::persist()
{
    m_defaults->set(countKey, m_completedFocusCount);
    // The day is stored as an instant, so its date depends on the zone it is read in: midnight at
    // UTC+2 is 22:00 UTC the day before, and after a switch to UTC it reads as yesterday and the
    // count is cleared.
    m_defaults->set(countDateKey, startOfToday().toUTC().toString(Qt::ISODateWithMs));
}

QDateTime CycleCoordinator::startOfToday() const
{
    const QTimeZone zone = m_preferences.timeZone();
    return m_clock.now().toTimeZone(zone).date().startOfDay(zone);
}

void CycleCoordinator::setCompletedFocusCount(qint64 count)
{
    if (m_completedFocusCount == count)
        return;
    // Assigned before the signal, so a slot that reads the count sees the new value; the callers
    // persist only after the signal has gone out.
    m_completedFocusCount = count;
    Q_EMIT completedFocusCountChanged();
}

void CycleCoordinator::setUpcomingStep(const std::optional<CycleStep> &step)
{
    if (m_upcomingStep == step)
        return;
    m_upcomingStep = step;
    Q_EMIT upcomingStepChanged();
}

} // namespace stillwick
