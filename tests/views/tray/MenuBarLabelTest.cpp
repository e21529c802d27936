#include "views/tray/MenuBarLabel.h"

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

TEST(MenuBarLabel, StateFromTheSessionAndTheClock)
{
    Session running = sessionFor(25);
    Session paused = running;
    paused.status = SessionStatus::paused;
    paused.pauseIntervals.append({at(10), std::nullopt});
    Session long_ = sessionFor(120);

    struct Case {
        const char *what;
        std::optional<Session> session;
        QDateTime now;
        bool glyph;
        std::optional<QString> countdown;
        QString toolTip;
    } cases[] = {
        {"no session: the mark alone", std::nullopt, at(10), false, std::nullopt,
         QStringLiteral("Stillwick")},
        {"running, ten of 25 minutes gone", running, at(10), false, QStringLiteral("15:00"),
         QStringLiteral("15:00")},
        {"paused at ten, now at 12", paused, at(12), true, QStringLiteral("15:00"),
         QStringLiteral("Paused \u00b7 15:00")},
        {"paused: the countdown stands still", paused, at(40), true, QStringLiteral("15:00"),
         QStringLiteral("Paused \u00b7 15:00")},
        {"past its plan: zero, never negative", running, at(31), false, QStringLiteral("00:00"),
         QStringLiteral("00:00")},
        {"more than an hour left", long_, at(0, 1), false, QStringLiteral("1:59:59"),
         QStringLiteral("1:59:59")},
    };
    for (const Case &c : cases) {
        const MenuBarLabelState state = MenuBarLabel::state(c.session, c.now);
        EXPECT_EQ(state.showsPauseGlyph, c.glyph) << c.what;
        EXPECT_EQ(state.countdown, c.countdown) << c.what;
        EXPECT_EQ(state.toolTip, c.toolTip) << c.what;
    }
}
