/*
 * Checks the texts, symbols, colours and rows that the diagnostics model derives from check
 * results, without building a view or a hub. A small helper makes the items, and the tests hand
 * them to the model's static functions. The state is worked out from four inputs: the items so
 * far, whether a run is going, when the last run finished, if one did, and whether the report has
 * just been copied. Since the tests keep nothing between calls, they need no particular order.
 */
#include "views/diagnostics/DiagnosticsModel.h"

#include <gtest/gtest.h>

namespace stillwick {
namespace {

using S = DiagnosticStatus;

// The detail is built from the title, so a row that picked up another item's detail would show.
// Leaving out `fix` stands for a check that offers no button.
DiagnosticItem item(const char *title, DiagnosticStatus status,
                    std::optional<DiagnosticFix> fix = std::nullopt)
{
    return {QString::fromLatin1(title), status, QStringLiteral("detail of ") + QLatin1String(title), fix};
}

TEST(DiagnosticsModel, EachStatusHasItsSymbolAndColourAndEachFixItsButton)
{
    const QList<std::tuple<DiagnosticStatus, QString, ColorRole>> statuses{
        {S::passed, QStringLiteral("checkmark.circle.fill"), ColorRole::success},
        {S::needsAttention, QStringLiteral("exclamationmark.triangle.fill"), ColorRole::warning},
        {S::failed, QStringLiteral("xmark.circle.fill"), ColorRole::failure},
        {S::skipped, QStringLiteral("minus.circle"), ColorRole::secondary},
    };
    for (const auto &[status, symbol, color] : statuses) {
        EXPECT_EQ(DiagnosticsModel::symbol(status), symbol);
        EXPECT_EQ(DiagnosticsModel::color(status), color);
    }
    EXPECT_EQ(DiagnosticsModel::fixTitle(DiagnosticFix::openNotificationSettings),
              QStringLiteral("Open Settings"));
    EXPECT_EQ(DiagnosticsModel::fixTitle(DiagnosticFix::openAutomationSettings),
              QStringLiteral("Set Up Extension"));
    EXPECT_EQ(DiagnosticsModel::fixTitle(DiagnosticFix::rescanApps), QStringLiteral("Rescan"));
}

TEST(DiagnosticsModel, TheHeaderBeforeDuringAndAfterARun)
{
    // The text carries no offset, so Qt reads it as local time and the toLocalTime() below leaves
    // it at 14:05 in whatever zone the test runs.
    const QDateTime finished = QDateTime::fromString(QStringLiteral("2026-03-02T14:05:00"), Qt::ISODate);
    const QList<DiagnosticItem> two{item("Session engine", S::passed), item("Sounds", S::failed)};

    const DiagnosticsModel::State fresh = DiagnosticsModel::state({}, false, std::nullopt, false);
    EXPECT_EQ(fresh.title, QStringLiteral("Not run yet"));
    EXPECT_EQ(fresh.subtitle,
              QStringLiteral("Runs the internal checks, then tries the real things: permissions, "
                             "hiding, browsers, sound."));
    EXPECT_FALSE(fresh.showsCopy);
    EXPECT_TRUE(fresh.showsEmpty);
    EXPECT_EQ(fresh.emptyTitle, QStringLiteral("Nothing checked yet"));
    EXPECT_EQ(fresh.emptySymbol, QStringLiteral("stethoscope"));
    EXPECT_FALSE(fresh.isRunning);
    EXPECT_EQ(fresh.runTitle, QStringLiteral("Run all checks"));

    // A run that has not produced its first item shows the (empty) list, not the empty view.
    const DiagnosticsModel::State starting = DiagnosticsModel::state({}, true, finished, false);
    EXPECT_EQ(starting.title, QStringLiteral("Checking\u2026"));
    EXPECT_EQ(starting.subtitle, QString());
    EXPECT_FALSE(starting.showsEmpty);
    EXPECT_FALSE(starting.showsCopy);
    EXPECT_TRUE(starting.isRunning);

    // One finished item is enough to offer the copy, even though the run is still going.
    const DiagnosticsModel::State running = DiagnosticsModel::state(two.mid(0, 1), true, finished, false);
    EXPECT_TRUE(running.showsCopy);
    EXPECT_EQ(running.rows.size(), 1);

    // Of the two items one passed and one failed, so the count in the title is 1.
    const DiagnosticsModel::State done = DiagnosticsModel::state(two, false, finished, false);
    EXPECT_EQ(done.title, QStringLiteral("1 problem found"));
    // The expected time is formatted with the default locale too, so the test holds for 12-hour
    // and 24-hour clocks alike.
    EXPECT_EQ(done.subtitle, QStringLiteral("Last run ") +
                                 QLocale().toString(finished.toLocalTime().time(), QLocale::ShortFormat));
    EXPECT_EQ(done.copyTitle, QStringLiteral("Copy report"));
    EXPECT_EQ(DiagnosticsModel::state(two, false, finished, true).copyTitle, QStringLiteral("Copied"));
}

TEST(DiagnosticsModel, RowsFollowTheItemsWithTheirFixes)
{
    const QList<DiagnosticItem> items{item("Installed apps", S::passed, DiagnosticFix::rescanApps),
                                      item("Website blocking", S::skipped)};
    // No finish time is given here: the rows come from the items alone, in the order of the items.
    const QList<DiagnosticsModel::Row> rows = DiagnosticsModel::state(items, false, std::nullopt, false).rows;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (DiagnosticsModel::Row{QStringLiteral("Installed apps"),
                                              QStringLiteral("detail of Installed apps"),
                                              QStringLiteral("checkmark.circle.fill"), ColorRole::success,
                                              DiagnosticFix::rescanApps, QStringLiteral("Rescan")}));
    // An item without a fix leaves both the fix and its button title empty.
    EXPECT_EQ(rows[1].fix, std::nullopt);
    EXPECT_EQ(rows[1].fixTitle, QString());
    EXPECT_EQ(rows[1].symbol, QStringLiteral("minus.circle"));
}

} // namespace
} // namespace stillwick
