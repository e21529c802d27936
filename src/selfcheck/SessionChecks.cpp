// The groups "Session engine", "Timing", "Session lifecycle" and "Crash recovery": the
// transition table, a session's pause arithmetic, the engine's life cycle with a sleep-caused
// pause, and bringing back a session that was running when the app stopped. Real time only:
// the lifecycle really sleeps.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "platform/linux/SystemClock.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "testing/Fixtures.h"

#include <QThread>
#include <charconv>
#include <cmath>

namespace stillwick {
namespace {

// A fixed instant, so that the timing arithmetic gives the same figures whatever the wall clock
// says.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);

QDateTime at(double seconds)
{
    return t0.addMSecs(qint64(std::llround(seconds * 1000)));
}

// A number as a check's name shows it: the shortest form that reads back, with a fraction.
QString shown(double value)
{
    // 32 characters are enough for the shortest form of a double, which takes at most 24.
    // std::to_chars writes no terminating null, so the length has to come from the end pointer it
    // returns.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // A whole number such as 540 comes out of to_chars without a fraction and becomes "540.0".
    // Exponent forms, infinities and NaN are left as they are, since a ".0" after them would not
    // read as a number.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

FocusMode testMode()
{
    return test::mode(QStringLiteral("Test focus"));
}

// The moment the planned focus will have been reached, if no further pause follows: start plus
// planned time plus the time paused up to asOf. While a pause is open the paused time grows with
// asOf, so this end moves along with it.
QDateTime targetEnd(const Session &s, const QDateTime &asOf)
{
    return s.startedAt.addMSecs(qint64(std::llround((s.plannedDuration + s.pausedDuration(asOf)) * 1000)));
}

// Never below zero, even once the target end has passed. During an open pause asOf and the target
// end advance together, which is why the result stands still.
double remaining(const Session &s, const QDateTime &asOf)
{
    return std::max(0.0, secondsBetween(asOf, targetEnd(s, asOf)));
}

} // namespace

// The manager's constructor is handed preferences, and members are initialised in the order of
// their declaration, not of this list. In the class, preferences therefore has to stay declared
// ahead of manager.
checks::FreshManager::FreshManager(SelfCheckRun &run, SessionArchive archive)
    : preferences(run.scratchDefaults()),
      manager(std::make_shared<InMemorySessionStore>(std::move(archive)), preferences, clock)
{
}

// Builds a finished session for other checks. Start and end are both read from the clock here,
// practically the same moment, so the 60 focused seconds come from the field set below and not
// from the span between the two.
Session checks::completedSession(ModeKind kind)
{
    const FocusMode mode = test::mode(
        kind == ModeKind::rest ? QStringLiteral("Test break") : QStringLiteral("Test focus"), kind);
    const SystemClock clock;
    Session session = test::session(kind == ModeKind::rest ? SessionType::breakTime : SessionType::work,
                                    clock.now(), 60, SessionStatus::completed);
    session.modeID = mode.id;
    session.modeName = mode.name;
    session.modeKind = mode.kind;
    session.focusedDuration = 60;
    session.endedAt = clock.now();
    return session;
}

// Tests the transition rule by itself for every pair of statuses, then drives a real manager
// through start, pause and end to see that it obeys the same rule. The manager steps build on each
// other: each one relies on the status the previous one left behind, so they can't be reordered
// freely.
void checks::transitionTable(SelfCheckRun &run)
{
    for (SessionStatus from : allSessionStatuses) {
        for (SessionStatus to : allSessionStatuses) {
            // The rule is written out a second time here, independently of canTransition(), so a
            // deliberate change to the table has to be made in both places. Idle leads only to
            // running; running and paused lead to anything except idle and themselves. Whatever
            // else a session has become is final: completed -> running is refused.
            const bool allowed = (from == SessionStatus::idle && to == SessionStatus::running) ||
                                 ((from == SessionStatus::running || from == SessionStatus::paused) &&
                                  to != SessionStatus::idle && to != from);
            run.expect(canTransition(from, to) == allowed,
                       toString(from) + QStringLiteral(" -> ") + toString(to) +
                           QStringLiteral(" should be ") +
                           (allowed ? QStringLiteral("allowed") : QStringLiteral("refused")));
        }
    }

    FreshManager fresh(run);
    SessionManager &manager = fresh.manager;
    manager.start(testMode(), 60);
    run.expect(manager.currentSession() && manager.currentSession()->status == SessionStatus::running,
               QStringLiteral("start puts the session in running"));
    run.expect(!manager.resume(), QStringLiteral("running -> running is refused"));
    // The argument tells an early end from a regular one: false leaves the session completed, as
    // checked below, while true records it as cancelled, as managerLifecycle() checks.
    manager.end(false);
    run.expect(!manager.currentSession(), QStringLiteral("ending clears the current session"));
    run.expect(!manager.resume(), QStringLiteral("resume after end is refused"));
    run.expect(!manager.pause(PauseReason::user), QStringLiteral("pause after end is refused"));
    run.expect(!manager.archive().sessions.isEmpty() &&
                   manager.archive().sessions.last().status == SessionStatus::completed,
               QStringLiteral("the ended session stays completed in history"));
    run.expect(!manager.hasTimer(), QStringLiteral("an idle manager does not tick"));
    manager.start(testMode(), 60);
    run.expect(manager.hasTimer(), QStringLiteral("a running session ticks"));
    manager.pause(PauseReason::user);
    run.expect(manager.hasTimer(), QStringLiteral("a paused session keeps ticking for its display"));
    manager.end(true);
    run.expect(!manager.hasTimer(), QStringLiteral("ending stops the clock again"));
}

// Works on bare sessions and fixed instants, without manager or clock. For the first session, at
// 300 s with a pause from 100 to 160: 300 - 60 = 240 s of focus, the target end moves from 600 to
// 660, and 660 - 300 = 360 s remain.
void checks::timingMath(SelfCheckRun &run)
{
    Session a = test::session(SessionType::work, t0, 600);
    a.pauseIntervals.append({at(100), at(160)});
    run.expect(a.pausedDuration(at(300)) == 60, QStringLiteral("60s of pause is counted"));
    run.expect(a.liveFocusedDuration(at(300)) == 240, QStringLiteral("focus excludes the pause"));
    run.expect(targetEnd(a, at(300)) == at(660), QStringLiteral("target end slides by the paused time"));
    run.expect(remaining(a, at(300)) == 360, QStringLiteral("remaining is 360s"));

    Session b = test::session(SessionType::study, t0, 600);
    b.openPause(at(60));
    // The pause opened at 60 s is still open at both moments. At 120 s it has lasted 60 s, so the
    // target is 660 and 540 remain; at 400 s it has lasted 340 s, so the target is 940 and again
    // 540 remain.
    const double r1 = remaining(b, at(120));
    const double r2 = remaining(b, at(400));
    run.expect(r1 == r2, QStringLiteral("remaining does not move while paused (") + shown(r1) +
                             QStringLiteral(" vs ") + shown(r2) + QLatin1Char(')'));
    run.expect(r1 == 540, QStringLiteral("remaining froze at 540s"));
    run.expect(b.liveFocusedDuration(at(400)) == 60, QStringLiteral("focus froze at 60s"));
    b.openPause(at(200));
    run.expect(b.pauseIntervals.size() == 1, QStringLiteral("a second pause while paused is ignored"));
    b.closePause(at(300));
    run.expect(!b.pauseIntervals.isEmpty() && b.pauseIntervals.last().end == at(300),
               QStringLiteral("resume closes the open interval"));
    // Back to the first session: with its 60 s pause, 600 s of focus are reached at 660 s. One
    // second before that the focus is 599 s, one second after it 601 s.
    run.expect(a.liveFocusedDuration(at(659)) < a.plannedDuration,
               QStringLiteral("not elapsed before planned focus is reached"));
    run.expect(a.liveFocusedDuration(at(661)) >= a.plannedDuration,
               QStringLiteral("elapsed once planned focus is reached"));
}

void checks::managerLifecycle(SelfCheckRun &run)
{
    FreshManager fresh(run);
    SessionManager &manager = fresh.manager;
    manager.start(testMode(), 3600);
    QThread::msleep(300);
    run.expect(manager.pause(PauseReason::systemSleep), QStringLiteral("sleep pauses a running session"));
    run.expect(manager.pausedBySleep(), QStringLiteral("the pause is marked as sleep-caused"));
    run.expect(manager.currentSession() && manager.currentSession()->status == SessionStatus::paused,
               QStringLiteral("status is paused"));
    // The two fallbacks differ on purpose: without a current session the values are 0 and -1, a
    // whole second apart, and the comparison below fails instead of passing on two equal defaults.
    const double r1 = manager.currentSession() ? remaining(*manager.currentSession(), fresh.clock.now()) : 0;
    QThread::msleep(400);
    const double r2 = manager.currentSession() ? remaining(*manager.currentSession(), fresh.clock.now()) : -1;
    // Had the countdown gone on, the two readings would differ by at least the 0.4 s slept between
    // them, far above the 0.05 s tolerance.
    run.expect(std::fabs(r1 - r2) < 0.05, QStringLiteral("the clock is stopped while asleep (") + shown(r1) +
                                              QStringLiteral(" vs ") + shown(r2) + QLatin1Char(')'));
    run.expect(manager.resume(), QStringLiteral("the user can resume"));
    run.expect(!manager.pausedBySleep(), QStringLiteral("resuming clears the sleep flag"));
    manager.end(true);
    const std::optional<Session> last = manager.archive().sessions.isEmpty()
                                            ? std::nullopt
                                            : std::optional(manager.archive().sessions.last());
    run.expect(last && last->status == SessionStatus::cancelled,
               QStringLiteral("ending early records a cancelled session"));
    run.expect(last && last->wasInterrupted, QStringLiteral("an early end is marked interrupted"));
    run.expect(!last || last->focusedDuration < 1,
               QStringLiteral("paused time is excluded from the recorded focus"));
    run.expect(last && last->pausedDuration(fresh.clock.now()) >= 0.4,
               QStringLiteral("the pause was recorded"));
}

// The session began 600 s ago but was last seen after 120 s, so 480 s lie between that moment and
// the restart. Had the gap been counted as focus, the last check would see about 600 s instead of
// 120 s.
void checks::crashRecovery(SelfCheckRun &run)
{
    const QDateTime start = SystemClock().now().addSecs(-600);
    Session s = test::session(SessionType::work, start, 3600);
    s.lastSeenAt = start.addSecs(120);
    // Derived as of the last seen moment and not of the present, so the stored session reflects
    // only its first 120 s.
    s.refreshDerived(s.lastSeenAt);
    SessionArchive archive;
    archive.sessions.append(s);

    FreshManager fresh(run, archive);
    const std::optional<Session> &current = fresh.manager.currentSession();
    run.expect(current && current->id == s.id, QStringLiteral("the interrupted session is adopted"));
    run.expect(current && current->status == SessionStatus::paused,
               QStringLiteral("it comes back paused, not running"));
    const double f = current ? current->liveFocusedDuration(fresh.clock.now()) : 0;
    run.expect(std::fabs(f - 120) < 1, QStringLiteral("focus stops at the last persisted moment (") +
                                           QString::number(qint64(f)) + QStringLiteral("s, expected 120s)"));
}

} // namespace stillwick
