/*
 * Pins the numbers and texts that views derive from a session: progress, time left and focused,
 * the ring's caption and tint, and the warnings about failed saves. The time figures take the
 * present moment as an argument, so the expected values are exact. Tables of cases print their
 * description or input when a row fails. The last test checks the ring's geometry, where progress
 * outside 0 to 1 is cut to an arc that can be drawn.
 */
#include "views/common/SessionFigures.h"

#include "ViewsTestSupport.h"
#include "views/common/TimerRingView.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Works on a copy, so the caller's session stays unpaused and a test can use both. Without an end
// minute the pause stays open and the session becomes paused; with one, its status is left alone.
Session pausedAt(Session s, int fromMinute, std::optional<int> toMinute = std::nullopt)
{
    s.pauseIntervals.append(
        {at(fromMinute), toMinute ? std::optional<QDateTime>(at(*toMinute)) : std::nullopt});
    if (!toMinute)
        s.status = SessionStatus::paused;
    return s;
}

} // namespace

// Progress is elapsed time less pauses, over the plan: paused from 5 to 10 and seen at 15, a
// session has 10 of 25 minutes, 0.4. An open pause counts up to now, so from 5 on the value stays
// 5 / 25 = 0.2. It is held at 0 when pauses exceed the elapsed time (5 minutes less 15), but it
// may pass 1. A plan of 0 minutes gives 0, not a division by zero.
TEST(SessionFigures, Progress)
{
    Session ended = sessionFor(25);
    ended.endedAt = at(20);
    ended.status = SessionStatus::completed;
    Session future = sessionFor(25);
    // This start lies after the 10 at which its row is seen, so the elapsed time is negative.
    future.startedAt = at(30);
    Session unplanned = sessionFor(0);

    struct Case {
        const char *what;
        Session session;
        QDateTime now;
        double expected;
    } cases[] = {
        {"a running session part way", sessionFor(25), at(10), 0.4},
        {"a running session past its plan is not clamped", sessionFor(25), at(50), 2.0},
        {"pauses do not count", pausedAt(sessionFor(25), 5, 10), at(15), 0.4},
        {"an open pause stops it", pausedAt(sessionFor(25), 5), at(24), 0.2},
        {"an ended session is frozen at its end", ended, at(60), 0.8},
        {"a session starting in the future", future, at(10), 0.0},
        {"more pause than elapsed time", pausedAt(sessionFor(25), -10), at(5), 0.0},
        {"a plan of no time", unplanned, at(10), 0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(SessionFigures::progress(c.session, c.now), c.expected) << c.what;
}

// Both figures are in seconds. Paused from 5 to 8 and seen at 10, a session has 7 minutes focused
// and 25 - 7 = 18 left. Past the plan they no longer add up to it: at 40 the focused time has gone
// on to 40 minutes while the remaining time stays at 0.
TEST(SessionFigures, RemainingAndFocused)
{
    struct Case {
        const char *what;
        Session session;
        QDateTime now;
        double remaining;
        double focused;
    } cases[] = {
        {"running, ten minutes in", sessionFor(25), at(10), 15 * 60, 10 * 60},
        {"paused at five, now at twenty: the countdown stood still", pausedAt(sessionFor(25), 5), at(20),
         20 * 60, 5 * 60},
        {"a closed pause moves the end", pausedAt(sessionFor(25), 5, 8), at(10), 18 * 60, 7 * 60},
        {"past its plan: never negative", sessionFor(25), at(40), 0, 40 * 60},
        {"an hour and more left", sessionFor(90), at(0, 30), 89 * 60 + 30, 30},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(SessionFigures::remaining(c.session, c.now), c.remaining) << c.what;
        EXPECT_DOUBLE_EQ(SessionFigures::focused(c.session, c.now), c.focused) << c.what;
    }
    EXPECT_EQ(SessionFigures::focusedLine(sessionFor(25), at(12)), QStringLiteral("12m of 25m focused"));
}

// The mode's name is preferred, and a word for the session's type stands in when there is none. A
// pause replaces either one, and the second argument adds the sleep note just to a paused session.
TEST(SessionFigures, RingCaption)
{
    Session named = sessionFor(25);
    named.modeName = QStringLiteral("Deep work");
    Session breakTime = sessionFor(5, SessionType::breakTime);
    const Session paused = pausedAt(named, 1);

    EXPECT_EQ(SessionFigures::ringCaption(named, false), QStringLiteral("Deep work"));
    EXPECT_EQ(SessionFigures::ringCaption(sessionFor(25), false), QStringLiteral("Work"));
    EXPECT_EQ(SessionFigures::ringCaption(sessionFor(25, SessionType::study), false),
              QStringLiteral("Study"));
    EXPECT_EQ(SessionFigures::ringCaption(breakTime, false), QStringLiteral("Break"));
    EXPECT_EQ(SessionFigures::ringCaption(paused, false), QStringLiteral("Paused"));
    EXPECT_EQ(SessionFigures::ringCaption(paused, true), QStringLiteral("Paused \u00b7 sleep"));
    // A running session keeps its name even when the last pause was a sleep.
    EXPECT_EQ(SessionFigures::ringCaption(named, true), QStringLiteral("Deep work"));
}

// Zero takes the plural, like 3.
TEST(SessionFigures, CountedNouns)
{
    EXPECT_EQ(SessionFigures::counted(0, QStringLiteral("session")), QStringLiteral("0 sessions"));
    EXPECT_EQ(SessionFigures::counted(1, QStringLiteral("distraction")), QStringLiteral("1 distraction"));
    EXPECT_EQ(SessionFigures::counted(3, QStringLiteral("distraction")), QStringLiteral("3 distractions"));
}

// The reason is what follows the colon after the path, or the whole message if it has no colon.
// Its first letter is lowered to read on after the dash, though "I/O" keeps its capitals, and a
// closing full stop is dropped because the sentence brings its own. An error without text leaves
// out the dash as well.
TEST(SessionFigures, SaveWarningSaysWhatFailedAndThatTheAppKeepsTrying)
{
    const struct {
        const char *error;
        const char *reason;
    } cases[] = {
        {"cannot write /home/ada/.local/share/Stillwick/history.1A2B.tmp: No space left on device",
         "no space left on device"},
        {"cannot sync /data/history.1A2B.tmp: Input/output error", "input/output error"},
        {"cannot create /data: something else is there", "something else is there"},
        {"the history could not be encoded: I/O trouble.", "I/O trouble"},
        {"Disk quota exceeded", "disk quota exceeded"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionFigures::saveWarning(Error{QString::fromUtf8(c.error)}),
                  QStringLiteral("Couldn't save your history \u2014 ") + QString::fromUtf8(c.reason) +
                      QStringLiteral(". Stillwick keeps trying."))
            << c.error;
    EXPECT_EQ(SessionFigures::saveWarning(Error{}),
              QStringLiteral("Couldn't save your history. Stillwick keeps trying."));
}

// The history's error comes first, the settings' second. Reasons are compared, not whole messages:
// the two full-disk errors name different files and still share one sentence, while different
// reasons get a line each.
TEST(SessionFigures, OneSaveWarningSaysWhichFilesCannotBeSaved)
{
    const Error full{QStringLiteral("cannot write /x/history.json: No space left on device")};
    const Error fullToo{QStringLiteral("cannot write /c/app.json: No space left on device")};
    const Error link{
        QStringLiteral("/c/app.json is a symbolic link to /d/app.json, which does not exist: the "
                       "settings file is a link to a file that does not exist")};
    const std::optional<Error> none;
    EXPECT_EQ(SessionFigures::saveWarning(none, none), std::nullopt);
    EXPECT_EQ(SessionFigures::saveWarning(full, none), SessionFigures::saveWarning(full));
    EXPECT_EQ(
        SessionFigures::saveWarning(none, link),
        QStringLiteral("Couldn't save your settings \u2014 the settings file is a link to a file that does "
                       "not exist. Stillwick keeps trying."));
    EXPECT_EQ(
        SessionFigures::saveWarning(full, fullToo),
        QStringLiteral("Couldn't save your history and settings \u2014 no space left on device. Stillwick "
                       "keeps trying."));
    EXPECT_EQ(
        SessionFigures::saveWarning(full, link),
        QStringLiteral("Couldn't save your history \u2014 no space left on device. Stillwick keeps trying.\n"
                       "Couldn't save your settings \u2014 the settings file is a link to a file that does "
                       "not exist. Stillwick keeps trying."));
}

// The tint is looked up in the current list at each call, by the mode's id first and then by its
// kind. The steps share one list, so each relies on the setModes call before it.
TEST(SessionFigures, TintFollowsTheModeList)
{
    ModesFixture f;
    const FocusMode reading = mode(QStringLiteral("Reading"), 30, ModeKind::focus, ModeTint::purple);
    const FocusMode nap = mode(QStringLiteral("Nap"), 20, ModeKind::rest, ModeTint::teal);
    const FocusMode walk = mode(QStringLiteral("Walk"), 10, ModeKind::rest, ModeTint::green);
    f.modes.setModes({reading, nap, walk});

    Session s = sessionFor(25);
    s.modeID = walk.id;
    s.modeKind = ModeKind::rest;
    EXPECT_EQ(SessionFigures::tint(s, f.modes), ModeTint::green);

    // Recolouring the mode recolours its sessions.
    FocusMode recoloured = walk;
    // The copy keeps the id of the walk, which is how the session still finds it.
    recoloured.tint = ModeTint::red;
    f.modes.setModes({reading, nap, recoloured});
    EXPECT_EQ(SessionFigures::tint(s, f.modes), ModeTint::red);

    // Deleted: the first mode of the same kind.
    f.modes.setModes({reading, nap});
    EXPECT_EQ(SessionFigures::tint(s, f.modes), ModeTint::teal);

    // A break without a recorded kind is looked up as rest.
    Session oldBreak = sessionFor(5, SessionType::breakTime);
    // A fresh id matches no mode, so the kind alone decides.
    oldBreak.modeID = QUuid::createUuid();
    EXPECT_EQ(SessionFigures::tint(oldBreak, f.modes), ModeTint::teal);

    // No mode of the kind: the first mode; no modes at all: the accent colour.
    f.modes.setModes({reading});
    EXPECT_EQ(SessionFigures::tint(s, f.modes), ModeTint::purple);
    f.modes.setModes({});
    EXPECT_EQ(SessionFigures::tint(s, f.modes), ModeTint::accent);
}

// The line is 0.075 of the diameter but at least 6: 132 gives 9.9, while 79 would give 5.925 and
// gets 6. The arc stays between 0.001 and 1, so a session just started still shows a sliver and
// one at 1.7 shows one full turn.
TEST(TimerRing, Geometry)
{
    const std::pair<qreal, qreal> widths[] = {{40, 6}, {79, 6}, {80, 6}, {132, 9.9}, {200, 15}, {210, 15.75}};
    for (const auto &[diameter, width] : widths)
        EXPECT_DOUBLE_EQ(TimerRing::lineWidth(diameter), width) << diameter;

    const std::pair<double, qreal> fractions[] = {{-1, 0.001},  {0, 0.001}, {0.0005, 0.001},
                                                  {0.25, 0.25}, {1, 1},     {1.7, 1}};
    for (const auto &[progress, fraction] : fractions)
        EXPECT_DOUBLE_EQ(TimerRing::arcFraction(progress), fraction) << progress;

    EXPECT_DOUBLE_EQ(TimerRing::arcOpacity(true), 0.45);
    EXPECT_DOUBLE_EQ(TimerRing::arcOpacity(false), 1.0);
    EXPECT_EQ(TimerRing::accessibleName(QStringLiteral("Deep work"), QStringLiteral("12:30")),
              QStringLiteral("Deep work, 12:30 remaining"));
}
