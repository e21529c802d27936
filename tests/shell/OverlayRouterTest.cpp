/*
 * Checks the rules that decide which overlay is due, without any windows. A table of states goes
 * through OverlayRouter::route(), where a wake request beats an ended session and that beats a
 * running break. The other tests cover when two routes are equal, what SessionEndContext copies or
 * derives from a session, and when the countdown under the end prompt may be armed.
 */
#include "shell/OverlayRouter.h"

#include "sessions/Session.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Each session gets a focused duration of 1490.5. The half shows that the fraction survives the
// snapshot, and a double holds it exactly, so the test can compare with EXPECT_EQ.
Session finished(SessionType type, std::optional<QString> modeName, std::optional<ModeKind> kind,
                 int distractions)
{
    return test::endedSession(type, modeName, kind, 1490.5, distractions);
}

} // namespace

TEST(OverlayRouter, PicksTheWakePromptThenTheEndPromptThenTheBreak)
{
    const QUuid paused = QUuid::createUuid();
    const QUuid breakID = QUuid::createUuid();
    const SessionEndContext ended(finished(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 0));
    using Route = std::optional<OverlayRoute>;
    struct Case {
        const char *name;
        // Filled by position in the rows below: wake request, ended session's context, running
        // kind, running session's id, and whether the break overlay is on.
        OverlayRouter::State state;
        Route expected;
    };
    // The later rows keep the lower choices available to prove the order: "end prompt over a
    // break" still has a rest, its id and the overlay on, which alone would give
    // breakRunning(breakID). The last row has the overlay off and still wakes, so that flag does
    // not hold back the wake prompt.
    const Case cases[] = {
        {"nothing", {}, std::nullopt},
        {"focus running",
         {std::nullopt, std::nullopt, ModeKind::focus, QUuid::createUuid(), true},
         std::nullopt},
        {"break running",
         {std::nullopt, std::nullopt, ModeKind::rest, breakID, true},
         OverlayRoute::breakRunning(breakID)},
        {"break, overlay off", {std::nullopt, std::nullopt, ModeKind::rest, breakID, false}, std::nullopt},
        {"rest without an id",
         {std::nullopt, std::nullopt, ModeKind::rest, std::nullopt, true},
         std::nullopt},
        {"end prompt over a break",
         {std::nullopt, ended, ModeKind::rest, breakID, true},
         OverlayRoute::sessionEnded(ended)},
        {"wake over everything",
         {WakeRequest{paused}, ended, ModeKind::rest, breakID, true},
         OverlayRoute::wake(paused)},
        {"wake without a session",
         {WakeRequest{}, std::nullopt, std::nullopt, std::nullopt, false},
         OverlayRoute::wake(std::nullopt)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverlayRouter::route(c.state), c.expected) << c.name;
}

TEST(OverlayRouter, RoutesCompareByCaseAndPayload)
{
    const Session session = finished(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 0);
    // A copy that takes over only the other session's distractions, so the id and everything else
    // stay equal and the count, 1 against 0, is the sole difference.
    Session distracted = session;
    distracted.distractions =
        finished(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 1).distractions;
    EXPECT_EQ(OverlayRoute::wake(std::nullopt), OverlayRoute::wake(std::nullopt));
    EXPECT_NE(OverlayRoute::wake(std::nullopt), OverlayRoute::wake(session.id));
    EXPECT_EQ(OverlayRoute::sessionEnded(SessionEndContext(session)),
              OverlayRoute::sessionEnded(SessionEndContext(session)));
    EXPECT_NE(OverlayRoute::sessionEnded(SessionEndContext(session)),
              OverlayRoute::sessionEnded(SessionEndContext(distracted)))
        << "another distraction count is another prompt";
    // Both routes carry the same id, so only their case can tell them apart.
    EXPECT_NE(OverlayRoute::breakRunning(session.id), OverlayRoute::wake(session.id));
}

TEST(OverlayRouter, TheEndContextSnapshotsTheSession)
{
    struct Case {
        SessionType type;
        std::optional<QString> modeName;
        std::optional<ModeKind> kind;
        QString expectedName;
        ModeKind expectedKind;
    };
    // The first two rows have a mode, whose name and kind win over the type: "Walk" is a rest
    // although its type is work. The other three have none, so both come from the type: breakTime
    // gives "Break" and rest, study gives "Study" and focus.
    const Case cases[] = {
        {SessionType::work, QStringLiteral("Deep work"), ModeKind::focus, QStringLiteral("Deep work"),
         ModeKind::focus},
        {SessionType::work, QStringLiteral("Walk"), ModeKind::rest, QStringLiteral("Walk"), ModeKind::rest},
        {SessionType::breakTime, std::nullopt, std::nullopt, QStringLiteral("Break"), ModeKind::rest},
        {SessionType::study, std::nullopt, std::nullopt, QStringLiteral("Study"), ModeKind::focus},
        {SessionType::work, std::nullopt, std::nullopt, QStringLiteral("Work"), ModeKind::focus},
    };
    for (const Case &c : cases) {
        const Session session = finished(c.type, c.modeName, c.kind, 2);
        const SessionEndContext context(session);
        EXPECT_EQ(context.sessionID, session.id);
        EXPECT_EQ(context.modeID, session.modeID);
        EXPECT_EQ(context.modeName, c.expectedName);
        EXPECT_EQ(context.kind, c.expectedKind) << qPrintable(c.expectedName);
        EXPECT_EQ(context.focusedDuration, 1490.5);
        EXPECT_EQ(context.distractionCount, 2);
    }
}

TEST(OverlayRouter, TheCountdownIsArmedOnlyUnderTheEndPromptOncePerPrompt)
{
    const auto ended = OverlayRoute::sessionEnded(
        SessionEndContext(finished(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 0)));
    // The one combination that arms: end prompt, something queued, not armed yet. Each check below
    // changes one of the three arguments.
    EXPECT_TRUE(OverlayRouter::armsCountdown(ended, true, false));
    EXPECT_FALSE(OverlayRouter::armsCountdown(ended, true, true)) << "armed once per prompt";
    EXPECT_FALSE(OverlayRouter::armsCountdown(ended, false, false)) << "nothing queued";
    // From here on the flags are those of the passing case, so the route alone refuses the
    // countdown.
    EXPECT_FALSE(OverlayRouter::armsCountdown(OverlayRoute::wake(std::nullopt), true, false));
    EXPECT_FALSE(OverlayRouter::armsCountdown(OverlayRoute::breakRunning(QUuid::createUuid()), true, false));
    EXPECT_FALSE(OverlayRouter::armsCountdown(std::nullopt, true, false));
}
