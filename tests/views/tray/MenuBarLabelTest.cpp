/*
 * Checks the text a session gives the tray: one table feeds a session and a moment to
 * MenuBarLabel::state and compares the whole result, the other feeds bare seconds to
 * MenuBarLabel::glance. The two overlap on purpose of coverage: state's glance follows the same
 * rounding the second table pins down at its edges. The moment is an argument, so no row waits on
 * a real clock.
 */
#include "views/tray/MenuBarLabel.h"

#include "ViewsTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

TEST(MenuBarLabel, StateFromTheSessionAndTheClock)
{
    // The paused copy has one interval, begun at minute 10 and still open, so its time left stays
    // at 25 - 10 = 15 minutes whether the row's clock reads 12 or 40.
    Session running = sessionFor(25);
    Session paused = running;
    paused.status = SessionStatus::paused;
    paused.pauseIntervals.append({at(10), std::nullopt});
    Session long_ = sessionFor(120);

    // An absent countdown or glance is std::nullopt, while an absent label or guide is an empty
    // string. The guide is the countdown's shape in zeros: "1:05:30" goes with "0:00:00", "24:59"
    // with "00:00".
    struct Case {
        const char *what;
        std::optional<Session> session;
        QDateTime now;
        bool glyph;
        std::optional<QString> countdown;
        std::optional<QString> glance;
        QString toolTip;
        QString label;
        QString labelGuide;
    } cases[] = {
        {"no session: the mark alone", std::nullopt, at(10), false, std::nullopt, std::nullopt,
         QStringLiteral("Stillwick"), QString(), QString()},
        {"running, just started", running, at(0), false, QStringLiteral("25:00"), QStringLiteral("25"),
         QStringLiteral("25m left"), QStringLiteral("25:00"), QStringLiteral("00:00")},
        {"running, a second gone: the 25th minute still", running, at(0, 1), false, QStringLiteral("24:59"),
         QStringLiteral("25"), QStringLiteral("25m left"), QStringLiteral("24:59"), QStringLiteral("00:00")},
        {"running, ten of 25 minutes gone", running, at(10), false, QStringLiteral("15:00"),
         QStringLiteral("15"), QStringLiteral("15m left"), QStringLiteral("15:00"), QStringLiteral("00:00")},
        {"9:59 left: the tenth minute", running, at(15, 1), false, QStringLiteral("09:59"),
         QStringLiteral("10"), QStringLiteral("10m left"), QStringLiteral("09:59"), QStringLiteral("00:00")},
        {"a minute left", running, at(24), false, QStringLiteral("01:00"), QStringLiteral("1"),
         QStringLiteral("1m left"), QStringLiteral("01:00"), QStringLiteral("00:00")},
        {"0:59 left: the seconds", running, at(24, 1), false, QStringLiteral("00:59"), QStringLiteral("59s"),
         QStringLiteral("59s left"), QStringLiteral("00:59"), QStringLiteral("00:00")},
        {"paused at ten, now at 12", paused, at(12), true, QStringLiteral("15:00"), QStringLiteral("15"),
         QStringLiteral("Paused \u00b7 15m left"), QStringLiteral("15:00"), QStringLiteral("00:00")},
        {"paused: the countdown stands still", paused, at(40), true, QStringLiteral("15:00"),
         QStringLiteral("15"), QStringLiteral("Paused \u00b7 15m left"), QStringLiteral("15:00"),
         QStringLiteral("00:00")},
        {"past its plan: zero, never negative", running, at(31), false, QStringLiteral("00:00"),
         QStringLiteral("0s"), QStringLiteral("0s left"), QStringLiteral("00:00"), QStringLiteral("00:00")},
        {"an hour and five minutes left: minutes still", long_, at(54, 30), false, QStringLiteral("1:05:30"),
         QStringLiteral("66"), QStringLiteral("1h 6m left"), QStringLiteral("1:05:30"),
         QStringLiteral("0:00:00")},
        {"more than 99 minutes left: the hours begun", long_, at(0, 1), false, QStringLiteral("1:59:59"),
         QStringLiteral("2h"), QStringLiteral("2h left"), QStringLiteral("1:59:59"),
         QStringLiteral("0:00:00")},
    };
    for (const Case &c : cases) {
        const MenuBarLabelState state = MenuBarLabel::state(c.session, c.now);
        EXPECT_EQ(state.showsPauseGlyph, c.glyph) << c.what;
        EXPECT_EQ(state.countdown, c.countdown) << c.what;
        EXPECT_EQ(state.glance, c.glance) << c.what;
        EXPECT_EQ(state.toolTip, c.toolTip) << c.what;
        EXPECT_EQ(state.label, c.label) << c.what;
        EXPECT_EQ(state.labelGuide, c.labelGuide) << c.what;
    }
}

// Seconds are rounded to the nearest whole one before the unit is chosen: 59.4 gives "59s", but
// 59.5 becomes 60 and gives "1". From there minutes round up, so 61 gives "2", through 99 minutes;
// one second more switches to hours, also rounded up, giving "2h". Negative, NaN and infinite
// input gives "0s".
TEST(MenuBarLabel, TheGlanceCountsWhatHasBegunInAFewCharacters)
{
    const std::pair<double, const char *> cases[] = {
        {0, "0s"},         {0.4, "0s"},         {0.5, "1s"},      {9, "9s"},
        {59.4, "59s"},     {59.5, "1"},         {60, "1"},        {61, "2"},
        {99 * 60, "99"},   {99 * 60 + 1, "2h"}, {120 * 60, "2h"}, {121 * 60, "3h"},
        {600 * 60, "10h"}, {-5, "0s"},          {NAN, "0s"},      {INFINITY, "0s"},
    };
    for (const auto &[seconds, glance] : cases) {
        const QString shown = MenuBarLabel::glance(seconds);
        // These rows have no name, so the input seconds identify a failing one.
        EXPECT_EQ(shown, QString::fromLatin1(glance)) << seconds;
    }
}
