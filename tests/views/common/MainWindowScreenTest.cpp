/*
 * Pins the mapping between screens and their raw strings in both directions, and the fallback to
 * the timer screen when no stored string matches.
 */
#include "views/common/MainWindowScreen.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace stillwick;
using MainWindowScreen::Screen;

namespace {

TEST(MainWindowScreen, OnlyTheSevenRawValuesSelectAScreen)
{
    const QStringList raw{QStringLiteral("timer"),      QStringLiteral("verdale"), QStringLiteral("stats"),
                          QStringLiteral("history"),    QStringLiteral("modes"),   QStringLiteral("settings"),
                          QStringLiteral("diagnostics")};
    // Must be fatal: the loop indexes all() by positions in raw, so a shorter list would be read
    // past its end.
    ASSERT_EQ(MainWindowScreen::all().size(), raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(MainWindowScreen::rawValue(MainWindowScreen::all()[i]), raw[i]);
        EXPECT_EQ(MainWindowScreen::fromRawValue(raw[i]), MainWindowScreen::all()[i]);
    }
    EXPECT_EQ(MainWindowScreen::selected(std::nullopt), Screen::timer);
    EXPECT_EQ(MainWindowScreen::selected(QStringLiteral("history")), Screen::history);
    // Matching is exact, so "History" with a capital falls back to timer although "history"
    // selects its screen.
    for (const QString &other : {QStringLiteral("History"), QString(), QStringLiteral("planner")})
        EXPECT_EQ(MainWindowScreen::selected(other), Screen::timer) << qPrintable(other);
}

} // namespace
