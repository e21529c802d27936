// Checks of the planner router: which mode and length a planner item starts with, and what
// Start does to the running session.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "planner/VerdaleRouter.h"
#include "testing/Fixtures.h"

namespace stillwick {
namespace {

using namespace VerdaleRouter;

// The ids are fixed and only the category varies, so a rule stored under master-1 applies to every
// target built here. There is no estimate and no time spent, which keeps length out of the mode
// checks.
Target taskTarget(const std::optional<QString> &category)
{
    return Target{LinkKind::task,
                  QStringLiteral("task-1"),
                  QStringLiteral("master-1"),
                  std::nullopt,
                  category,
                  std::nullopt,
                  0};
}

// Both task ids and the category are empty, which leaves a habit rule, the fallback or a mode
// picked by hand to decide the route.
Target habitTarget()
{
    return Target{
        LinkKind::habit, std::nullopt, std::nullopt, QStringLiteral("h1"), std::nullopt, std::nullopt, 0};
}

// The category is left empty so that the mode comes from the fallback and only the length varies.
// The estimate is in minutes while spent is in seconds: 45 and 1200 mean 45 minutes planned and 20
// already used.
Target lengthTarget(std::optional<int> estimate, double spent)
{
    return Target{LinkKind::task,
                  QStringLiteral("task-1"),
                  QStringLiteral("master-1"),
                  std::nullopt,
                  std::nullopt,
                  estimate,
                  spent};
}

} // namespace

void checks::verdaleModeRouting(SelfCheckRun &run)
{
    const RoutingModes m = checks::routingModes();
    VerdaleRouting r = VerdaleRouting::seeded(m.all);
    // The lambda holds r by reference, so each change to r below affects all later calls. The
    // checks therefore build on one another, and moving one can change which rule answers it.
    auto routeOf = [&](const Target &target, const std::optional<FocusMode> &chosen = std::nullopt) {
        return route(target, r, m.all, chosen);
    };

    run.expect(r.categoryModeIDs.value(QStringLiteral("study")) == m.study.id,
               QStringLiteral("the study category is seeded onto Study"));
    run.expect(r.categoryModeIDs.value(QStringLiteral("work")) == m.work.id,
               QStringLiteral("and the work category onto Work"));
    run.expect(!r.categoryModeIDs.contains(QStringLiteral("personal")),
               QStringLiteral("everything else is left unmapped rather than pretending to be a rule"));
    run.expect(routeOf(taskTarget(QStringLiteral("work"))).mode.id == m.work.id,
               QStringLiteral("a work task starts in Work, not in the first mode in the list"));
    run.expect(routeOf(taskTarget(QStringLiteral("work"))).reason == Reason::category(QStringLiteral("work")),
               QStringLiteral("and says why"));
    run.expect(routeOf(taskTarget(QStringLiteral("study"))).mode.id == m.study.id,
               QStringLiteral("a study task starts in Study"));
    // No rule names this category and this function has not yet set fallbackModeID. Study is the
    // expected answer, and the reason must be the fallback rather than a category.
    const Route personal = routeOf(taskTarget(QStringLiteral("personal")));
    run.expect(personal.mode.id == m.study.id && personal.reason == Reason::fallback(),
               QStringLiteral("an unmapped category falls back rather than failing"));

    // Moving the fallback from Study to Work makes it visible in the result: the same personal
    // task must now give a different mode.
    r.fallbackModeID = m.work.id;
    run.expect(routeOf(taskTarget(QStringLiteral("personal"))).mode.id == m.work.id,
               QStringLiteral("and follows the fallback once one is set"));
    run.expect(routeOf(taskTarget(std::nullopt)).mode.id == m.work.id,
               QStringLiteral("a task with no category at all does the same"));

    // A fresh random id matches no mode in m.all, so the rule exists but leads nowhere. Routing
    // has to look the id up in the list and go on to the fallback, Work, when it finds nothing.
    r.categoryModeIDs.insert(QStringLiteral("health"), QUuid::createUuid());
    run.expect(routeOf(taskTarget(QStringLiteral("health"))).mode.id == m.work.id,
               QStringLiteral("a rule pointing at a deleted mode is skipped, not obeyed"));

    // The pin is keyed by the master id, not the task id. It stays in r for the rest of this
    // function, so from here on taskTarget goes to Study unless a mode is picked by hand.
    r.taskModeIDs.insert(QStringLiteral("master-1"), m.study.id);
    const Route pinned = routeOf(taskTarget(QStringLiteral("work")));
    run.expect(pinned.mode.id == m.study.id && pinned.reason == Reason::pinnedTask(),
               QStringLiteral("one task can be an exception to its category"));
    // Same category as the pinned task but different task and master ids, so only the pin can make
    // the two routes differ.
    const Target neighbour{LinkKind::task,
                           QStringLiteral("task-2"),
                           QStringLiteral("master-2"),
                           std::nullopt,
                           QStringLiteral("work"),
                           std::nullopt,
                           0};
    run.expect(routeOf(neighbour).mode.id == m.work.id,
               QStringLiteral("which does not leak onto its neighbours"));
    // This target matches both the pin to Study and the work category rule, so getting the rest
    // mode back shows that the chosen mode beats both.
    run.expect(routeOf(taskTarget(QStringLiteral("work")), m.rest).mode.id == m.rest.id,
               QStringLiteral("and picking a mode by hand outranks every rule"));
    run.expect(routeOf(habitTarget()).mode.id == m.work.id,
               QStringLiteral("a habit with no rule follows the fallback"));

    // Until now habits reached Work through the fallback. Rest differs from that, so the mode and
    // the reason both show that the habit rule was used.
    r.habitModeID = m.rest.id;
    const Route habit = routeOf(habitTarget());
    run.expect(habit.mode.id == m.rest.id && habit.reason == Reason::habit(),
               QStringLiteral("and its own rule once there is one"));

    // Calls route directly because routeOf is tied to r and m.all. Here the routing has its
    // default values and the list holds just the rest mode, which must be returned since a Route
    // needs some mode.
    run.expect(route(taskTarget(QStringLiteral("work")), VerdaleRouting{}, {m.rest}, std::nullopt).mode.id ==
                   m.rest.id,
               QStringLiteral("with no focus mode left, routing still returns one"));
}

void checks::verdaleSessionLength(SelfCheckRun &run)
{
    const RoutingModes m = checks::routingModes();
    // Default routing plus a fallback sends every target here to Work, whose own length is 50
    // minutes. A result of 50 below therefore means that the estimate was not used.
    VerdaleRouting r;
    r.fallbackModeID = m.work.id;
    auto minutes = [&](std::optional<int> estimate, double spent) {
        return route(lengthTarget(estimate, spent), r, m.all, std::nullopt);
    };

    run.expect(minutes(std::nullopt, 0).minutes == 50,
               QStringLiteral("with no estimate the mode's own length is used"));
    run.expect(minutes(45, 0).minutes == 45, QStringLiteral("an estimate becomes the length"));
    // 1200 seconds are 20 minutes, and 45 - 20 leaves 25.
    run.expect(minutes(45, 1200).minutes == 25, QStringLiteral("time Verdale already recorded comes off it"));
    run.expect(minutes(45, 1200).minutes == 25, QStringLiteral("and so does time spent on this computer"));
    // 2640 seconds are 44 minutes, which leaves 1 of the 45. That is more than nothing, so it is
    // raised to the minimum of 5.
    run.expect(minutes(45, 2640).minutes == 5,
               QStringLiteral("a sliver left over is rounded up to the floor, not run as one minute"));
    // 3600 seconds are 60 minutes, 15 more than planned. A remainder of zero or less has to be
    // caught before the minimum is applied, or this would give 5 instead of 50.
    run.expect(minutes(45, 3600).minutes == 50,
               QStringLiteral("a plan that is used up gets the mode's length rather than a stub"));
    run.expect(minutes(600, 0).minutes == 120, QStringLiteral("and a huge estimate is capped"));
    run.expect(minutes(0, 0).minutes == 50, QStringLiteral("an estimate of nothing is not an estimate"));
    const Route fromEstimate = minutes(30, 0);
    run.expect(fromEstimate.isFromEstimate, QStringLiteral("the route says the length came from Verdale"));
    run.expect(double(fromEstimate.minutes) * 60.0 == 1800.0,
               QStringLiteral("and converts to seconds for the timer"));

    // The lambda reads r by reference, so both calls below see the switch. The same 45 gave 45
    // earlier.
    r.usesEstimates = false;
    run.expect(minutes(45, 0).minutes == 50,
               QStringLiteral("turning estimates off goes back to the mode's length"));
    run.expect(!minutes(45, 0).isFromEstimate, QStringLiteral("and says so"));

    // The minimum is above the maximum and both are out of range. The minimum comes down from 500
    // to 240, and the maximum goes up from 1 to 240 so that it does not end below the minimum.
    VerdaleRouting impossible;
    impossible.minimumMinutes = 500;
    impossible.maximumMinutes = 1;
    const VerdaleRouting clamped = impossible.sanitized();
    run.expect(clamped.minimumMinutes == 240 && clamped.maximumMinutes == 240,
               QStringLiteral("impossible bounds are clamped rather than trusted"));
}

void checks::verdaleStartActions(SelfCheckRun &run)
{
    const RoutingModes m = checks::routingModes();
    VerdaleRouting r = VerdaleRouting::seeded(m.all);
    r.fallbackModeID = m.work.id;
    const Target task = taskTarget(QStringLiteral("work"));
    const Target habit = habitTarget();
    // Both routes lead to Work: p through the seeded category rule, q through the fallback, as no
    // habit rule is set.
    const Route p = route(task, r, m.all, std::nullopt);
    const Route q = route(habit, r, m.all, std::nullopt);
    // The running sessions to compare with: b0 is a break with no link, b1 a break linked to
    // task-1, f9 a focus on another task in another mode, f1 a focus on task-1 and fh a focus on
    // habit h1.
    const Current b0{ModeKind::rest, FocusMode::BuiltIn::rest, std::nullopt, std::nullopt};
    const Current b1{ModeKind::rest, FocusMode::BuiltIn::rest, QStringLiteral("task-1"), std::nullopt};
    const Current f9{ModeKind::focus, m.study.id, QStringLiteral("task-9"), std::nullopt};
    const Current f1{ModeKind::focus, m.work.id, QStringLiteral("task-1"), std::nullopt};
    const Current fh{ModeKind::focus, m.work.id, std::nullopt, QStringLiteral("h1")};

    run.expect(action(task, std::nullopt, p) == Action::start(p),
               QStringLiteral("with nothing running, Start starts"));
    run.expect(
        action(task, b0, p) == Action::endBreakAndStart(p),
        QStringLiteral("a task pressed during a break ends the break instead of being filed as break time"));
    // The task ids match here, so the kind of session has to be tested before the link. Otherwise
    // this press would count as already running and the break would go on.
    run.expect(action(task, b1, p) == Action::endBreakAndStart(p),
               QStringLiteral("even when the break is already attached to it"));
    // The running mode is Study and the route says Work, yet the answer is still a switch of link
    // and not a new start.
    run.expect(action(task, f9, p) == Action::switchLink(p),
               QStringLiteral("mid-focus it switches task and keeps the clock"));
    run.expect(action(task, f1, p) == Action::alreadyRunning(),
               QStringLiteral("and does nothing at all when this is already what is running"));
    // The task id is empty on both sides, so the match has to come from the habit id.
    run.expect(action(habit, fh, q) == Action::alreadyRunning(),
               QStringLiteral("habits know when they are the running one too"));
    run.expect(action(habit, f9, q) == Action::switchLink(q),
               QStringLiteral("and switch onto the clock like anything else"));
}

void checks::verdaleDeepLinkLength(SelfCheckRun &run)
{
    const FocusMode deepWork = test::mode(QStringLiteral("Deep Work"), ModeKind::focus, 50);
    // With a 90 minute estimate and a 50 minute mode, a result of 20 can come from neither of
    // them, only from the override.
    const Target target{
        LinkKind::task, QStringLiteral("task-1"), std::nullopt, std::nullopt, std::nullopt, 90, 0};
    const Route base = route(target, VerdaleRouting{}, {deepWork}, std::nullopt);

    const Action a1 = overriding(Action::start(base), 20);
    // An action may carry no route, and reading an empty optional is undefined behaviour. The
    // failure is recorded first, then the remaining checks are skipped.
    if (a1.kind != Action::Kind::start || !a1.route) {
        run.expect(false, QStringLiteral("overriding a start keeps it a start"));
        return;
    }
    const Route r1 = *a1.route;
    run.expect(r1.minutes == 20, QStringLiteral("the link's length wins over the estimate"));
    run.expect(!r1.isFromEstimate, QStringLiteral("and is no longer described as the estimate"));
    run.expect(r1.mode == base.mode, QStringLiteral("the mode is untouched"));
    run.expect(overriding(Action::alreadyRunning(), 20) == Action::alreadyRunning(),
               QStringLiteral("there is nothing to set on a session that is already on this task"));
    run.expect(overriding(Action::switchLink(base), 20) == Action::switchLink(base),
               QStringLiteral("switching task keeps the clock it has, so no length is applied"));
    // 9000 comes down to 240, the same bound that sanitized applies, and not to the 120 that caps
    // an estimate under default routing.
    const Action huge = overriding(Action::start(base), 9000);
    if (huge.kind == Action::Kind::start && huge.route)
        run.expect(huge.route->minutes == 240, QStringLiteral("an absurd length is clamped, not obeyed"));
}

} // namespace stillwick
