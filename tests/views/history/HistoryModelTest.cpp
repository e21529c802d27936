// What the history screen derives: the current session's rows and the list's rows and order.
#include "HubTestSupport.h"
#include "StatsViewsTestSupport.h"
#include "ViewsTestSupport.h"
#include "sessions/SessionManager.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using namespace Qt::StringLiterals;
using Detail = HistoryModel::Detail;

namespace {

// Drops the labels, so a case can list its eight expected values in order and compare them in one
// step.
QStringList detailValues(const QList<Detail> &details)
{
    QStringList result;
    for (const Detail &detail : details)
        result.append(detail.value);
    return result;
}

// A session started at 9:00 with a closed pause and, when asked, one still open.
Session withPauses(double plannedMinutes, QList<std::pair<int, int>> pauses,
                   std::optional<int> openPauseAt = {})
{
    Session s = sessionFor(plannedMinutes);
    // The pairs are minutes after the session's start: {3, 5} is a pause from 9:03 to 9:05.
    for (const auto &[from, to] : pauses)
        s.pauseIntervals.append(PauseInterval{at(from), at(to)});
    // An open pause is an interval without an end, and it goes with the paused status. Both are
    // set together so the session agrees with itself.
    if (openPauseAt) {
        s.status = SessionStatus::paused;
        s.pauseIntervals.append(PauseInterval{at(*openPauseAt), std::nullopt});
    }
    return s;
}

TEST(HistoryModelDetails, CurrentSessionCountsLiveFromTheSessionClock)
{
    // The sessions start at 9:00 UTC, and Berlin is one hour ahead in early March, hence 10:00 in
    // every case.
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    Session distracted = withPauses(25, {{3, 5}});
    // The distraction falls inside the pause from minute 3 to 5, and it is counted all the same.
    distracted.distractions.append(
        test::distraction(distracted, at(4), QStringLiteral("chat"), QStringLiteral("Chat")));
    distracted.focusedDuration = 1; // stored, and stale: the rows count live
    Session study = withPauses(90, {});
    study.type = SessionType::study;
    struct Case {
        const char *name;
        Session session;
        QDateTime now;
        QStringList values; // Type, Status, Started, Planned, Focused, Paused, Remaining, Distractions
    };
    // Focused is the time since the start less the pauses, and Remaining is the plan less Focused.
    // At 10 minutes with a 2-minute pause that is 8m and 17:00. In the paused case 14 minutes less
    // 2 and 4 leave 8 again, so Remaining stands still. Past the end, Focused runs on to 40m while
    // Remaining stops at 00:00.
    const Case cases[] = {
        {"running, 10 minutes in, a 2-minute pause behind it",
         withPauses(25, {{3, 5}}),
         at(10),
         {u"Work"_s, u"running"_s, u"2 Mar, 10:00"_s, u"25m"_s, u"8m"_s, u"2m"_s, u"17:00"_s, u"0"_s}},
        {"one second later",
         distracted,
         at(10, 1),
         {u"Work"_s, u"running"_s, u"2 Mar, 10:00"_s, u"25m"_s, u"8m"_s, u"2m"_s, u"16:59"_s, u"1"_s}},
        {"paused at 10 minutes, looked at 4 minutes on",
         withPauses(25, {{3, 5}}, 10),
         at(14),
         {u"Work"_s, u"paused"_s, u"2 Mar, 10:00"_s, u"25m"_s, u"8m"_s, u"6m"_s, u"17:00"_s, u"0"_s}},
        {"past its planned end",
         withPauses(25, {}),
         at(40),
         {u"Work"_s, u"running"_s, u"2 Mar, 10:00"_s, u"25m"_s, u"40m"_s, u"0s"_s, u"00:00"_s, u"0"_s}},
        {"90 minutes planned, over an hour left",
         study,
         at(5),
         {u"Study"_s, u"running"_s, u"2 Mar, 10:00"_s, u"1h 30m"_s, u"5m"_s, u"0s"_s, u"1:25:00"_s, u"0"_s}},
    };
    // A default-constructed QLocale takes on the current default, which is process-wide and is put
    // back after the loop. The British one is set because the expected dates read "2 Mar, 10:00".
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    for (const Case &c : cases) {
        const QList<Detail> details = HistoryModel::details(c.session, c.now, berlin);
        ASSERT_EQ(details.size(), 8) << c.name;
        EXPECT_EQ(detailValues(details), c.values) << c.name;
    }
    QLocale::setDefault(previous);
    const QList<Detail> details = HistoryModel::details(withPauses(25, {}), at(1), berlin);
    // The table compares values only, so two labels are checked by position to tie the values to
    // their names.
    EXPECT_EQ(details[0].label, QStringLiteral("Type"));
    EXPECT_EQ(details[6].label, QStringLiteral("Remaining"));
    EXPECT_EQ(HistoryModel::header(0), QStringLiteral("History (0)"));
    EXPECT_EQ(HistoryModel::header(12), QStringLiteral("History (12)"));
}

// Gives the list tests one focus mode and one break mode, each with its own symbol and tint, so a
// row that took its look from the wrong mode would show. The default locale is set for the length
// of each test because the start texts depend on it.
class HistoryListModelTest : public ::testing::Test {
protected:
    HistoryListModelTest()
    {
        work = mode(QStringLiteral("Deep work"), 50, ModeKind::focus, ModeTint::purple);
        work.symbolName = QStringLiteral("brain.head.profile");
        rest = mode(QStringLiteral("Walk"), 5, ModeKind::rest, ModeTint::green);
        rest.symbolName = QStringLiteral("figure.run");
        fixture.modes.setModes({work, rest});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~HistoryListModelTest() override { QLocale::setDefault(QLocale::c()); }

    // The session type follows the mode's kind, and the plan is 1500 seconds whatever the mode's
    // own length. The mode's name and kind are written into the session beside its id, so they
    // remain when the mode itself is gone.
    Session inMode(const FocusMode &m, int startMinutes, SessionStatus status, double focused)
    {
        Session s = test::session(m.kind == ModeKind::rest ? SessionType::breakTime : SessionType::work,
                                  at(startMinutes), 1500, status);
        s.modeID = m.id;
        s.modeName = m.name;
        s.modeKind = m.kind;
        s.focusedDuration = focused;
        return s;
    }

    // Reads the display role through the model's own interface, as a view would, so the result is
    // in row order.
    QStringList names(const HistoryListModel &list) const
    {
        QStringList result;
        for (int i = 0; i < list.rowCount(); ++i)
            result.append(list.index(i).data().toString());
        return result;
    }

    ModesFixture fixture;
    FocusMode work, rest;
};

TEST_F(HistoryListModelTest, RowsShowModeNameStartFocusedAndStatus)
{
    // Tokyo is nine hours ahead of UTC all year, so a start at 9:00 reads 18:00, and one 75
    // minutes later reads 19:15.
    const QTimeZone tokyo(QByteArrayLiteral("Asia/Tokyo"));
    // This session is given no mode at all. The row falls back to the type's label and takes the
    // symbol and tint of the fixture's break mode.
    Session nameless = test::session(SessionType::breakTime, at(0), 300, SessionStatus::cancelled);
    // 1499.9 seconds must read 25m, where plain truncation to whole minutes would give 24m.
    Session orphan = inMode(work, 0, SessionStatus::completed, 1499.9);
    // A fresh id matches no mode. The stored name is still shown, while the symbol and tint come
    // from the first focus mode.
    orphan.modeID = QUuid::createUuid(); // its mode was deleted since
    orphan.modeName = QStringLiteral("Old mode");
    struct Case {
        const char *name;
        Session session;
        HistoryListModel::Row row;
    };
    const Case cases[] = {
        {"completed, green",
         inMode(work, 0, SessionStatus::completed, 3000),
         {{},
          u"Deep work"_s,
          u"2 Mar, 18:00"_s,
          u"50m"_s,
          u"completed"_s,
          ColorRole::success,
          u"brain.head.profile"_s,
          ColorRole::purple}},
        {"running, secondary",
         inMode(rest, 75, SessionStatus::running, 61),
         {{},
          u"Walk"_s,
          u"2 Mar, 19:15"_s,
          u"1m"_s,
          u"running"_s,
          ColorRole::secondary,
          u"figure.run"_s,
          ColorRole::green}},
        {"no mode name: the type's label",
         nameless,
         {{},
          u"Break"_s,
          u"2 Mar, 18:00"_s,
          u"0s"_s,
          u"cancelled"_s,
          ColorRole::secondary,
          u"figure.run"_s,
          ColorRole::green}},
        {"deleted mode: the first of its kind",
         orphan,
         {{},
          u"Old mode"_s,
          u"2 Mar, 18:00"_s,
          u"25m"_s,
          u"completed"_s,
          ColorRole::success,
          u"brain.head.profile"_s,
          ColorRole::purple}},
    };
    for (const Case &c : cases) {
        HistoryListModel::Row expected = c.row;
        // The table leaves the id empty because each session has its own, so it is filled in here
        // before the whole rows are compared.
        expected.id = c.session.id;
        EXPECT_EQ(HistoryListModel::row(c.session, tokyo, fixture.modes), expected) << c.name;
    }
}

TEST_F(HistoryListModelTest, NewestFirstEqualStartsInArchiveOrder)
{
    SessionArchive archive;
    auto named = [&](const char *name, int start) {
        Session s = inMode(work, start, SessionStatus::completed, 60);
        s.modeName = QString::fromLatin1(name);
        archive.sessions.append(s);
    };
    // Three sessions share the start at minute 20, and c3 is added after the older d. Reversing an
    // ascending sort would give c3, c2, c1, so the expected order shows that equal starts keep the
    // order of the archive.
    named("b", 10);
    named("a", 30);
    named("c1", 20);
    named("c2", 20);
    named("d", 0);
    named("c3", 20);
    HistoryListModel list(fixture.modes);
    list.setArchive(archive, QTimeZone::utc());
    EXPECT_EQ(names(list), (QStringList{u"a"_s, u"c1"_s, u"c2"_s, u"c3"_s, u"b"_s, u"d"_s}));
    EXPECT_EQ(list.index(0).data(HistoryListModel::startedRole).toString(), QStringLiteral("2 Mar, 09:30"));
}

TEST_F(HistoryListModelTest, ChangedValuesKeepTheListInPlaceNewSessionsResetIt)
{
    SessionArchive archive;
    archive.sessions = {inMode(work, 0, SessionStatus::completed, 60),
                        inMode(rest, 30, SessionStatus::running, 0)};
    HistoryListModel list(fixture.modes);
    list.setArchive(archive, QTimeZone::utc());
    // Counting starts after the first setArchive(), so the initial filling of the list is not
    // among the resets.
    int resets = 0;
    int changes = 0;
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&list, &QAbstractItemModel::dataChanged, [&] { ++changes; });

    // The second session in the archive started later, so it is row 0 of the list. Only a value
    // changes and the ids stay the same, which must arrive as dataChanged: a reset would make a
    // view drop its selection.
    archive.sessions[1].focusedDuration = 120;
    list.setArchive(archive, QTimeZone::utc());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.index(0).data(HistoryListModel::focusedRole).toString(), QStringLiteral("2m"));

    // A new zone moves every start text; the rows stay where they are.
    list.setArchive(archive, QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(list.index(0).data(HistoryListModel::startedRole).toString(), QStringLiteral("2 Mar, 18:30"));

    // A session the list has not seen changes the set of rows, and this one, starting at minute
    // 60, becomes row 0.
    archive.sessions.append(inMode(work, 60, SessionStatus::running, 0));
    list.setArchive(archive, QTimeZone::utc());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(list.rowCount(), 3);

    // A recoloured mode redraws its rows.
    work.tint = ModeTint::orange;
    // The list is told by hand that the modes changed. Row 0 is now the focus session added above,
    // so it must turn orange.
    fixture.modes.setModes({work, rest});
    list.modesChanged();
    EXPECT_EQ(ColorRole(list.index(0).data(HistoryListModel::tintRole).toInt()), ColorRole::orange);
}

// The running session's row and the block above the list show one focused time: saved two
// seconds in (a distraction), the session runs on to 23 seconds without another save.
TEST(HistoryScreenModel, TheRunningRowCountsLiveWithTheBlockAbove)
{
    ViewsHub hub;
    const FocusMode work = hub->modes().modes().first();
    hub->sessions().start(work, 1500);
    // The model is made while the session is already running, so its first state has to pick up a
    // session it did not see start.
    HistoryModel model(*hub);
    hub.advance(2);
    // Recording the distraction saves the session, which fixes the stored focused time at 2
    // seconds. The 21 seconds after it are known only to the running clock.
    hub->sessions().recordDistraction(u"chat"_s, u"Chat"_s, std::nullopt);
    hub.advance(21);
    // Finds the value by its label rather than its position. If there is no such detail, the empty
    // string fails the comparison.
    const auto focusedDetail = [&] {
        for (const Detail &detail : model.state().current)
            if (detail.label == u"Focused"_s)
                return detail.value;
        return QString();
    };
    const auto focusedRow = [&] {
        return model.list().index(0).data(HistoryListModel::focusedRole).toString();
    };
    EXPECT_EQ(focusedDetail(), u"23s"_s);
    EXPECT_EQ(focusedRow(), u"23s"_s);
    // The archive still holds 2 while both places show 23, so the row cannot have been drawn from
    // the stored value.
    EXPECT_EQ(hub->sessions().archive().sessions.first().focusedDuration, 2) << "saved at two seconds";

    int changes = 0;
    QObject::connect(&model.list(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         EXPECT_EQ(from.row(), 0);
                         EXPECT_EQ(to.row(), 0) << "a tick redraws the running row alone";
                         ++changes;
                     });
    // One tick may send more than one change, so only a minimum is asked for, while the handler
    // above checks the range of each.
    hub.advance(1);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(focusedRow(), u"24s"_s);

    // The 30 seconds spent in the pause must not be added to the 24 already focused.
    hub->sessions().pause(PauseReason::user);
    hub.advance(30);
    EXPECT_EQ(focusedRow(), u"24s"_s) << "paused, it stands still";
    EXPECT_EQ(model.list().index(0).data(HistoryListModel::statusRole).toString(), u"paused"_s);

    // Ending early gives the status cancelled. The row now has no running clock to follow, so an
    // archive left at 2 seconds would show here as 2s.
    hub->sessions().end(true);
    EXPECT_EQ(focusedRow(), u"24s"_s) << "ended, the stored time, now up to date";
    EXPECT_EQ(model.list().index(0).data(HistoryListModel::statusRole).toString(), u"cancelled"_s);
}

} // namespace
