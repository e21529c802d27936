// The group "Automatic loop": the step planner and the loop coordinator, on scratch defaults.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "platform/linux/SystemClock.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/CyclePlanner.h"
#include "sessions/PreferencesStore.h"

namespace stillwick {
namespace {

// Gives fixed lengths that the checks can count on, whatever the defaults are; fields not set here
// keep their default. The settings are in minutes but the planned steps are in seconds, so 25, 5
// and 15 minutes appear below as 1500, 300 and 900.
CycleSettings loopSettings(qint64 focusSessionsBeforeLongBreak)
{
    CycleSettings settings = CycleSettings::default_;
    settings.isEnabled = true;
    settings.focusMinutes = 25;
    settings.shortBreakMinutes = 5;
    settings.longBreakMinutes = 15;
    settings.focusSessionsBeforeLongBreak = focusSessionsBeforeLongBreak;
    return settings;
}

} // namespace

// Checks the planner alone. The kind that just ended and the focus count are passed in with each
// question, so these expectations do not depend on one another's order.
void checks::cycleRules(SelfCheckRun &run)
{
    const CycleSettings s4 = loopSettings(4);
    // The count includes the focus session that has just ended. With a round of 4, a count of 3
    // still gives the short break and a count of 4 gives the long one.
    auto next = [](const CycleSettings &settings, ModeKind kind, qint64 count) {
        return CyclePlanner(settings).next(kind, count);
    };
    run.expect(next(s4, ModeKind::focus, 1) == CycleStep::shortBreak(300),
               QStringLiteral("focus 1 is followed by a short break"));
    run.expect(next(s4, ModeKind::focus, 3) == CycleStep::shortBreak(300),
               QStringLiteral("focus 3 is followed by a short break"));
    run.expect(next(s4, ModeKind::focus, 4) == CycleStep::longBreak(900),
               QStringLiteral("focus 4 completes the round and earns the long break"));
    run.expect(next(s4, ModeKind::focus, 8) == CycleStep::longBreak(900),
               QStringLiteral("the long break repeats every 4 focus sessions"));
    run.expect(next(s4, ModeKind::rest, 4) == CycleStep::focus(1500),
               QStringLiteral("a break is followed by focus"));
    // Zero needs its own case: it divides evenly by 4, so a test for whole rounds by remainder
    // alone would hand out a long break before any focus was done.
    run.expect(next(s4, ModeKind::focus, 0) == CycleStep::shortBreak(300),
               QStringLiteral("a zero count never counts as a completed round"));
    CycleSettings off = s4;
    off.isEnabled = false;
    run.expect(!next(off, ModeKind::focus, 4), QStringLiteral("a disabled loop chains nothing"));
    // Both values lie below their lowest allowed value of 1. The last use of s0 passes it to the
    // planner without calling sanitized() first, so the 60-second focus step shows that the
    // planner does the clamping itself: 0 minutes becomes 1, which is 60 seconds.
    CycleSettings s0 = s4;
    s0.focusMinutes = 0;
    s0.focusSessionsBeforeLongBreak = 0;
    run.expect(s0.sanitized().focusMinutes == 1, QStringLiteral("a 0-minute focus is clamped to 1"));
    run.expect(s0.sanitized().focusSessionsBeforeLongBreak == 1,
               QStringLiteral("a 0-session round is clamped to 1"));
    run.expect(next(s0, ModeKind::rest, 0) == CycleStep::focus(60),
               QStringLiteral("sanitising happens before planning"));
    run.expect(CycleStep::shortBreak(300).kind() == ModeKind::rest &&
                   CycleStep::longBreak(900).kind() == ModeKind::rest,
               QStringLiteral("break steps run as rest sessions"));
    run.expect(CycleStep::focus(1500).kind() == ModeKind::focus,
               QStringLiteral("focus steps run as focus sessions"));
}

// One continuous story on a single coordinator: each expectation relies on the state left by the
// calls before it, so steps cannot be moved or dropped on their own. With a round of 2, the first
// focus brings the count to 1 and a short break, and the second completes the round and earns the
// long break.
void checks::cycleCoordination(SelfCheckRun &run)
{
    SystemClock clock;
    const std::shared_ptr<Defaults> defaults = run.scratchDefaults();
    PreferencesStore preferences(defaults);
    // The enabled loop is stored before the coordinator is built, and the coordinator is then
    // expected to be armed with no further call.
    preferences.setCycle(loopSettings(2));
    CycleCoordinator k(preferences, defaults, clock);
    // Reports a completed session of the given kind and hands back the step the coordinator
    // queues, which is empty when nothing follows.
    auto finish = [&](ModeKind kind) { return k.sessionCompleted(checks::completedSession(kind)); };

    run.expect(k.isArmed(), QStringLiteral("an enabled loop is armed"));
    run.expect(finish(ModeKind::focus) == CycleStep::shortBreak(300),
               QStringLiteral("a finished focus session queues a 5m break"));
    run.expect(k.completedFocusCount() == 1, QStringLiteral("the focus counter advanced"));
    run.expect(finish(ModeKind::rest) == CycleStep::focus(1500),
               QStringLiteral("a finished break queues focus again"));
    run.expect(k.completedFocusCount() == 1, QStringLiteral("breaks do not advance the counter"));
    run.expect(finish(ModeKind::focus) == CycleStep::longBreak(900),
               QStringLiteral("the second focus session earns the long break"));
    run.expect(k.positionInRound() == 0, QStringLiteral("the round wrapped around"));
    // The kind of the cancelled session decides the outcome: cancelling a rest leaves the loop
    // armed, while cancelling a focus session, a few lines on, stops it.
    k.sessionCancelled(checks::completedSession(ModeKind::rest));
    run.expect(k.isArmed(), QStringLiteral("skipping a break keeps the loop armed"));
    run.expect(k.stepAfterSkippedBreak() == CycleStep::focus(1500),
               QStringLiteral("a skipped break is followed by focus"));
    k.sessionCancelled(checks::completedSession(ModeKind::focus));
    run.expect(!k.isArmed(), QStringLiteral("cancelling a focus session stops the loop"));
    // This reports a finished focus session to a stopped loop. The count is still expected to be 0
    // afterwards, so such a session must not be counted either.
    run.expect(!finish(ModeKind::focus), QStringLiteral("a stopped loop queues nothing"));
    run.expect(k.completedFocusCount() == 0, QStringLiteral("stopping clears the round"));
    // These three calls together stand for a start by hand: lift the stop, settle the day, then
    // project what follows a focus session. The round was cleared, so the projected step is the
    // short break.
    k.setStopped(false);
    k.rolloverIfNewDay();
    k.refreshUpcoming(ModeKind::focus);
    run.expect(k.isArmed(), QStringLiteral("starting a session by hand re-arms the loop"));
    run.expect(k.upcomingStep() == CycleStep::shortBreak(300),
               QStringLiteral("the next step is projected for display"));
    // Moves the counter off zero first. Otherwise a second coordinator that had read nothing from
    // the shared defaults would also show 0, and the comparison would prove nothing.
    finish(ModeKind::focus);
    const CycleCoordinator k2(preferences, defaults, clock);
    run.expect(k2.completedFocusCount() == k.completedFocusCount(),
               QStringLiteral("the round position survives a relaunch"));
}

} // namespace stillwick
