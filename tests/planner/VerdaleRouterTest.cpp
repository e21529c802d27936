/*
 * Checks how a task or habit is routed to a focus mode and a length, and which action follows from
 * what is already running. route picks the mode from an explicit choice or the routing rules, then
 * derives the minutes from the estimate or the mode. action combines that route with the current
 * session, and overriding replaces the length in an action that starts one. The tests share a
 * fixed set of modes, while each test builds its own rules.
 */
#include "planner/VerdaleRouter.h"

#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::VerdaleRouter;

namespace {

const FocusMode study = test::mode(FocusMode::BuiltIn::study, QStringLiteral("Study"), ModeKind::focus, 25);
const FocusMode work = test::mode(FocusMode::BuiltIn::work, QStringLiteral("Work"), ModeKind::focus, 50);
const FocusMode rest = test::mode(FocusMode::BuiltIn::rest, QStringLiteral("Break"), ModeKind::rest, 5);
// Order matters: with no usable rule the first focus mode is taken, so several tests expect study
// here.
const QList<FocusMode> modes = {study, work, rest};

// Takes the estimate in minutes but the time spent in seconds. The master id is separate from the
// task id because pins are looked up by master.
Target task(const char *id, const char *master, std::optional<QString> category,
            std::optional<int> estimate = std::nullopt, double spent = 0)
{
    return {LinkKind::task, QString::fromLatin1(id), QString::fromLatin1(master),
            std::nullopt,   std::move(category),     estimate,
            spent};
}

const Target habit{
    LinkKind::habit, std::nullopt, std::nullopt, QStringLiteral("h1"), std::nullopt, std::nullopt, 0};

} // namespace

TEST(VerdaleRouter, PinsOutrankCategoriesWhichOutrankHabitAndFallbackRules)
{
    VerdaleRouting rules;
    rules.categoryModeIDs.insert(QStringLiteral("work"), work.id);
    Route r = route(task("t1", "m1", QStringLiteral("work")), rules, modes, std::nullopt);
    EXPECT_EQ(r.mode, work);
    EXPECT_EQ(r.reason, Reason::category(QStringLiteral("work")));

    rules.taskModeIDs.insert(QStringLiteral("m1"), study.id);
    rules.taskModeIDs.insert(QStringLiteral("t2"), study.id); // a task id is never a pin key
    EXPECT_EQ(route(task("t1", "m1", QStringLiteral("work")), rules, modes, std::nullopt).reason,
              Reason::pinnedTask());
    // t2 has a pin under its own id, but its master m2 has none, so the category rule decides.
    EXPECT_EQ(route(task("t2", "m2", QStringLiteral("work")), rules, modes, std::nullopt).mode, work);

    VerdaleRouting dangling;
    // A fresh id matches no mode in the list. Such a rule is passed over instead of failing, and
    // routing goes on to the fallback.
    dangling.categoryModeIDs.insert(QStringLiteral("work"), QUuid::createUuid());
    r = route(task("t1", "m1", QStringLiteral("work")), dangling, modes, std::nullopt);
    EXPECT_EQ(r.mode, study); // the first focus mode
    EXPECT_EQ(r.reason, Reason::fallback());

    VerdaleRouting habits;
    habits.fallbackModeID = work.id;
    EXPECT_EQ(route(habit, habits, modes, std::nullopt).mode, work);
    EXPECT_EQ(route(habit, habits, modes, std::nullopt).reason, Reason::fallback());
    // The habit rule outranks the fallback and may name a mode that is not of the focus kind.
    habits.habitModeID = rest.id;
    EXPECT_EQ(route(habit, habits, modes, std::nullopt).mode, rest);
    EXPECT_EQ(route(habit, habits, modes, std::nullopt).reason, Reason::habit());
    EXPECT_EQ(route(task("t1", "m1", std::nullopt), habits, modes, std::nullopt).mode,
              work); // habit rule: habits only

    // A chosen mode wins, and the estimate still sets the length.
    r = route(task("t1", "m1", QStringLiteral("work"), 30), rules, modes, rest);
    // These rules still pin m1 to study and map its category to work, so the chosen mode has to
    // beat both.
    EXPECT_EQ(r.mode, rest);
    EXPECT_EQ(r.reason, Reason::chosen());
    EXPECT_EQ(r.minutes, 30);
}

TEST(VerdaleRouter, FallsBackEvenWithoutModes)
{
    // With no modes at all, a 25-minute mode is made up so that the caller still gets a usable
    // route.
    const Route madeUp = route(task("t", "m", std::nullopt), {}, {}, std::nullopt);
    EXPECT_EQ(madeUp.mode.name, QStringLiteral("Focus"));
    EXPECT_EQ(madeUp.mode.kind, ModeKind::focus);
    EXPECT_EQ(madeUp.minutes, 25);
    EXPECT_FALSE(madeUp.mode.isBuiltIn);
    // With no focus mode in the list, its only mode is used even though it is a break.
    EXPECT_EQ(route(task("t", "m", std::nullopt), {}, {rest}, std::nullopt).mode, rest);
}

TEST(VerdaleRouter, LengthsFromEstimatesAndModes)
{
    VerdaleRouting rules;
    rules.fallbackModeID = work.id;
    struct Case {
        std::optional<int> estimate;
        double spent;
        int minutes;
        bool fromEstimate;
    };
    // The length is the estimate less the time spent, held between 5 and 120: 25 minutes less 600
    // seconds gives 15, and 200 is capped at 120. Six seconds left still count and are raised to
    // 5, but an estimate fully used up or equal to zero gives way to the mode's 50. Negative time
    // spent counts as none.
    const Case cases[] = {
        {25, 600, 15, true},
        {200, 0, 120, true},
        {25, 24.9 * 60, 5, true},
        {25, 25 * 60, 50, false},
        {std::nullopt, 0, 50, false},
        {0, 0, 50, false},
        {25, -100, 25, true},
        {45, 2640, 5, true},
        {1, 0, 5, true}, // a one-minute estimate is an estimate, raised to the minimum
    };
    for (const Case &c : cases) {
        const Route r = route(task("t", "m", std::nullopt, c.estimate, c.spent), rules, modes, std::nullopt);
        EXPECT_EQ(r.minutes, c.minutes) << c.estimate.value_or(-1) << " " << c.spent;
        EXPECT_EQ(r.isFromEstimate, c.fromEstimate) << c.estimate.value_or(-1) << " " << c.spent;
    }
    rules.usesEstimates = false;
    EXPECT_EQ(route(task("t", "m", std::nullopt, 45), rules, modes, std::nullopt).minutes, 50);

    VerdaleRouting noEstimates;
    noEstimates.usesEstimates = false;
    // A length taken from the mode has its own range of 1 to 240, so 0 becomes 1 and 500 becomes
    // 240 instead of the estimate's cap of 120.
    EXPECT_EQ(route(task("t", "m", std::nullopt), noEstimates,
                    {test::mode(QStringLiteral("Zero"), ModeKind::focus, 0)}, std::nullopt)
                  .minutes,
              1);
    EXPECT_EQ(route(task("t", "m", std::nullopt), noEstimates,
                    {test::mode(QStringLiteral("Huge"), ModeKind::focus, 500)}, std::nullopt)
                  .minutes,
              240);

    VerdaleRouting inverted; // unsanitised: the maximum caps
    inverted.minimumMinutes = 60;
    inverted.maximumMinutes = 30;
    // The minimum is applied before the maximum: 10 is raised to 60, then cut to 30. The reverse
    // order would give 60, and std::clamp is undefined when its bounds are crossed.
    EXPECT_EQ(route(task("t", "m", std::nullopt, 10), inverted, modes, std::nullopt).minutes, 30);
}

TEST(VerdaleRouter, ActionsForWhatIsRunning)
{
    const Target t = task("task-1", "m1", std::nullopt);
    const Route r = route(t, {}, modes, std::nullopt);
    EXPECT_EQ(action(t, std::nullopt, r), Action::start(r));
    // The break carries the same task id, yet it is ended: the kind of session is looked at before
    // the item.
    EXPECT_EQ(action(t, Current{ModeKind::rest, rest.id, QStringLiteral("task-1"), std::nullopt}, r),
              Action::endBreakAndStart(r));
    // The same task counts as already running even though the session uses work and the route says
    // study.
    EXPECT_EQ(action(t, Current{ModeKind::focus, work.id, QStringLiteral("task-1"), std::nullopt}, r),
              Action::alreadyRunning());
    EXPECT_EQ(action(t, Current{ModeKind::focus, work.id, QStringLiteral("task-2"), std::nullopt}, r),
              Action::switchLink(r));
    EXPECT_EQ(action(t, Current{ModeKind::focus, work.id, std::nullopt, std::nullopt}, r),
              Action::switchLink(r));
    // The id h1 sits in the session's task field, so it does not match a habit with that id.
    EXPECT_EQ(action(habit, Current{ModeKind::focus, work.id, QStringLiteral("h1"), std::nullopt}, r),
              Action::switchLink(r));
    // Two missing ids compare equal as optionals, so they need an explicit guard to avoid passing
    // for the same item.
    EXPECT_FALSE(isSameItem(Target{LinkKind::task, std::nullopt, {}, {}, {}, {}, 0},
                            Current{ModeKind::focus, {}, std::nullopt, {}}));
}

TEST(VerdaleRouter, OverridingALength)
{
    const Route r = route(task("t", "m", std::nullopt, 90), {}, modes, std::nullopt);
    // The requested length is held to 1 through 240, so 9000 gives 240, beyond the 120 allowed for
    // estimates. The route keeps its mode but is marked as chosen and no longer from an estimate.
    const Action longest = overriding(Action::start(r), 9000);
    ASSERT_EQ(longest.kind, Action::Kind::start);
    EXPECT_EQ(longest.route->minutes, 240);
    EXPECT_EQ(longest.route->reason, Reason::chosen());
    EXPECT_FALSE(longest.route->isFromEstimate);
    EXPECT_EQ(longest.route->mode, r.mode);
    EXPECT_EQ(overriding(Action::endBreakAndStart(r), 0).route->minutes, 1);
    // Switching the link starts no new session, so the requested 20 minutes are ignored and the
    // action comes back unchanged.
    EXPECT_EQ(overriding(Action::switchLink(r), 20), Action::switchLink(r));
    EXPECT_EQ(overriding(Action::alreadyRunning(), 20), Action::alreadyRunning());
}
