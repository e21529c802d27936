// The "Full-screen screens" group: which overlay covers the screens, when the loop's countdown
// may run, the end prompt's snapshot, overlays reclaiming the front, and how sleep treats a
// focus session and a break.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "platform/fake/FakeSleepWakeSource.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/SystemClock.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/SleepWakeMonitor.h"
#include "shell/OverlayPresenter.h"
#include "shell/OverlayRouter.h"
#include "shell/OverlayWindows.h"
#include "testing/Fixtures.h"

#include <QCoreApplication>
#include <QEvent>

namespace stillwick {
namespace {

// Another application's made-up identifier.
const QString placeholderR = QStringLiteral("org.example.selfcheck.R");

// Overlay windows that only count how often they were brought back to the front.
class FrontCounter final : public OverlayWindows {
public:
    // The function that would make a widget is ignored, so no real window is created. Only
    // bringToFront leaves a trace.
    void rebuild(const std::function<QWidget *()> &) override {}
    void bringToFront() override { ++fronts; }
    void tearDown() override {}
    int count() const override { return 0; }
    int fronts = 0;
};

// Shows the route, lets another application come to the front, and tells whether the overlay
// came back over it.
bool keepsItselfInFront(const OverlayRoute &route)
{
    // The workspace is declared before the presenter that uses it, and so is destroyed after it.
    FakeWorkspace workspace;
    OverlayPresenter presenter(workspace);
    auto windows = std::make_unique<FrontCounter>();
    // The plain pointer has to be taken before ownership moves to the presenter. It is read only
    // inside this function, while the presenter is still alive.
    FrontCounter *counter = windows.get();
    presenter.setWindows(std::move(windows));
    presenter.show(route);
    workspace.activate(placeholderR, QStringLiteral("Example"));
    // The presenter reacts a moment later, on the main thread: deliver what it has posted.
    QCoreApplication::sendPostedEvents(&presenter, QEvent::MetaCall);
    // Exactly one is asked for: 0 would mean no reaction to the other application, and more would
    // mean that showing the route or reacting to the switch brought the windows forward too often.
    return counter->fronts == 1;
}

// A session manager with everything it needs, on an empty in-memory history and scratch
// preferences.
struct Manager {
    explicit Manager(SelfCheckRun &run)
        : preferences(run.scratchDefaults()),
          manager(std::make_shared<InMemorySessionStore>(SessionArchive::empty()), preferences, clock)
    {
    }
    // The order of these members matters. They are built as declared, so the clock and the
    // preferences exist before the manager that receives them, and they outlive it on the way
    // down.
    SystemClock clock;
    PreferencesStore preferences;
    SessionManager manager;
};

} // namespace

// The route is worked out from a State value alone, so most cases here are plain values compared
// with the expected overlay. The order of precedence is the wake prompt, then the ended session,
// then a running break; focus sessions get no overlay.
void checks::overlayRouting(SelfCheckRun &run)
{
    const Session s = completedSession(ModeKind::focus);
    const SessionEndContext c(s);
    const QUuid b = QUuid::createUuid();
    using State = OverlayRouter::State;
    // The fields are, in order: a pending wake prompt, a pending end choice, the kind and the id
    // of the running session, and whether breaks may take over the screen.
    const State idle{std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
    const State focusing{std::nullopt, std::nullopt, ModeKind::focus, QUuid::createUuid(), true};
    const State resting{std::nullopt, std::nullopt, ModeKind::rest, b, true};
    const State overlayOff{std::nullopt, std::nullopt, ModeKind::rest, b, false};
    const State ending{std::nullopt, c, ModeKind::rest, b, true};
    // All three claims on the screen are present at once here, so this state tests the full order
    // of precedence.
    const State woken{WakeRequest{s.id}, c, ModeKind::rest, b, true};
    auto route = [](const State &state) { return OverlayRouter::route(state); };

    run.expect(!route(idle), QStringLiteral("an idle computer is left alone"));
    run.expect(!route(focusing), QStringLiteral("a focus session never takes over the screen"));
    run.expect(route(resting) == OverlayRoute::breakRunning(b),
               QStringLiteral("starting a break puts the break screen up, whatever was on screen before"));
    run.expect(!route(overlayOff), QStringLiteral("unless the user asked for breaks not to take over"));
    run.expect(route(ending) == OverlayRoute::sessionEnded(c),
               QStringLiteral("an unanswered choice outranks a running break"));
    run.expect(route(woken) == OverlayRoute::wake(s.id), QStringLiteral("waking up comes first"));
    // The claims are then answered one at a time on a copy. Clearing the wake request uncovers the
    // ended session, and clearing that uncovers the running break, so a covered claim is kept
    // rather than lost.
    State answered = woken;
    answered.pendingWake.reset();
    run.expect(route(answered) == OverlayRoute::sessionEnded(c),
               QStringLiteral("a session that ended under the wake prompt still gets its screen afterwards"));
    answered.pendingEnd.reset();
    run.expect(route(answered) == OverlayRoute::breakRunning(b),
               QStringLiteral("and a break resumed from the wake prompt gets its own"));

    // In the calls below the first flag says whether the loop is on and the second whether the
    // countdown was already stood down. It is armed only with the end screen showing, the loop on
    // and no earlier stand-down.
    const auto ended = OverlayRoute::sessionEnded(c);
    run.expect(OverlayRouter::armsCountdown(ended, true, false),
               QStringLiteral("the countdown starts when the choice is on screen"));
    run.expect(!OverlayRouter::armsCountdown(OverlayRoute::wake(std::nullopt), true, false),
               QStringLiteral("never behind the wake prompt \u2014 nothing may start unseen"));
    run.expect(!OverlayRouter::armsCountdown(std::nullopt, true, false),
               QStringLiteral("and never with no screen up at all"));
    run.expect(!OverlayRouter::armsCountdown(ended, true, true),
               QStringLiteral("standing it down is final: it is not armed a second time"));
    run.expect(!OverlayRouter::armsCountdown(ended, false, false),
               QStringLiteral("with the loop off there is nothing to count down to"));

    run.expect(keepsItselfInFront(OverlayRoute::breakRunning(b)) && keepsItselfInFront(ended) &&
                   keepsItselfInFront(OverlayRoute::wake(std::nullopt)),
               QStringLiteral("every overlay keeps itself in front"));

    // A second session is needed because the context is a snapshot: the distraction must be in
    // place before c2 is built from it.
    Session s2 = completedSession(ModeKind::focus);
    s2.distractions = {DistractionEvent{QUuid::createUuid(), s2.id, SystemClock().now(), placeholderR,
                                        QStringLiteral("Example"), std::nullopt}};
    const SessionEndContext c2(s2);
    run.expect(c2.distractionCount == 1, QStringLiteral("the end screen knows the distraction count"));
    run.expect(c2.kind == ModeKind::focus && c2.sessionID == s2.id,
               QStringLiteral("the snapshot identifies the session that finished"));
}

// Covers sleep in two ways: as an event that reaches the manager through a monitor, and as a gap
// between two ticks with no monitor at all.
void checks::sleepRules(SelfCheckRun &run)
{
    // The rule, on a monitor of its own: sleep pauses focus and leaves a break running.
    {
        Manager fixture(run);
        FakeSleepWakeSource source;
        SleepWakeMonitor monitor(fixture.manager, source, fixture.clock);
        // The monitor has to be started before the source reports a sleep, otherwise the manager
        // would not hear of it.
        monitor.start();
        fixture.manager.start(test::mode(QStringLiteral("Focus"), ModeKind::focus), 300);
        source.sleep();
        const std::optional<Session> &focus = fixture.manager.currentSession();
        run.expect(
            focus && focus->status == SessionStatus::paused && fixture.manager.pausedBySleep(),
            QStringLiteral("sleep pauses a focus session \u2014 nobody focuses on a sleeping computer"));
        // The break is started while the focus session is still paused, so the same manager and
        // monitor meet both kinds. The only difference between the two halves is the kind of the
        // session.
        fixture.manager.start(test::mode(QStringLiteral("Break"), ModeKind::rest, 5), 300);
        source.sleep();
        const std::optional<Session> &rest = fixture.manager.currentSession();
        run.expect(rest && rest->status == SessionStatus::running,
                   QStringLiteral("but a break keeps counting: being away from the computer is the break"));
    }

    // No sleep of the machine: the sleep is the jump of the clock between two ticks.
    Manager fixture(run);
    SessionManager &manager = fixture.manager;
    const FocusMode m = test::mode(QStringLiteral("Break"), ModeKind::rest, 5);
    // Taken just before the start, so the break begins at this moment or slightly later. That is
    // why the finishing tick uses 301 seconds and not 300: the extra second covers the gap.
    const QDateTime t0 = fixture.clock.now();
    manager.start(m, 300);
    // 120 of the 300 seconds have passed, so the break must go on.
    manager.tick(t0.addSecs(120));
    run.expect(manager.currentSession().has_value(),
               QStringLiteral("a break part-way through a sleep is still running"));
    manager.tick(t0.addSecs(301));
    run.expect(!manager.currentSession(),
               QStringLiteral("and is finished the first time the clock is settled"));
    const QList<Session> &stored = manager.archive().sessions;
    run.expect(!stored.isEmpty() && stored.last().status == SessionStatus::completed,
               QStringLiteral("recorded as completed, not abandoned"));
    // By now no session is running. This late tick must add nothing to the history, which the
    // count below confirms by looking for exactly one completed session.
    manager.tick(t0.addSecs(600));
    int completed = 0;
    for (const Session &session : manager.archive().sessions)
        completed += session.status == SessionStatus::completed;
    // The comparison in the loop adds 1 for a completed session and 0 for others, so a second
    // record of the same break would give 2.
    run.expect(completed == 1, QStringLiteral("settling the clock again does not record it twice"));
}

} // namespace stillwick
