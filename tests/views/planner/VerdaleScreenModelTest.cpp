// What the planner screen's model derives from the hub's lists, with no planner behind it: the
// rows in their groups, each row's parts, and the start menu of a task.
#include "views/planner/VerdaleScreenModel.h"

#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "planner/VerdaleSync.h"
#include "sessions/SessionManager.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

using Row = VerdaleScreenModel::Row;
using MenuItem = VerdaleScreenModel::MenuItem;

// A row as kind, then the task's or habit's id or the row's title.
QStringList skeleton(const QList<Row> &rows)
{
    // Indexed with the number behind Row::Kind, so the names have to stand in the order of the
    // enumerators; a reordered enum would mislabel the rows.
    static const char *const kinds[] = {"header", "empty", "toggle", "task", "habit"};
    QStringList lines;
    for (const Row &row : rows) {
        const bool item = row.kind == Row::Kind::task || row.kind == Row::Kind::habit;
        // An opened group gets a suffix, as in "toggle Earlier this week (2) open", so that one
        // string tells both states apart.
        lines.append(
            QString::fromLatin1(kinds[int(row.kind)]) + QLatin1Char(' ') + (item ? row.id : row.title) +
            (row.kind == Row::Kind::earlierToggle && row.expanded ? QStringLiteral(" open") : QString()));
    }
    return lines;
}

// The pointer reaches into the list passed in, so callers keep that list in a variable while they
// use the row. It is null when no row has the id.
const Row *rowFor(const QList<Row> &rows, const QString &id)
{
    for (const Row &row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

VerdaleHabit habit(const QString &id, const QString &name, bool doneToday)
{
    VerdaleHabit h;
    h.id = id;
    h.name = name;
    h.doneToday = doneToday;
    return h;
}

TEST(VerdaleScreenModel, SignedOutShowsOnlyTheSignIn)
{
    ViewsHub hub;
    // The hub does hold a task, so the empty rows come from being signed out and not from an empty
    // list.
    hub->setVerdaleTasks({task(QStringLiteral("t1"), QStringLiteral("Report"), 2, QStringLiteral("mon"))});
    VerdaleScreenModel model(*hub);
    const VerdaleScreenModel::State s = model.state();
    EXPECT_FALSE(s.isSignedIn);
    EXPECT_TRUE(s.rows.isEmpty());
    EXPECT_TRUE(s.account.isEmpty());
}

// Monday is planner day 2: Saturday's and Sunday's open tasks are earlier this week, Wednesday's
// and done ones are in no group.
// The sync line hears of every change of the rows owed, also one that no session change
// brings: a row the planner refused for good leaves the queue.
TEST(VerdaleScreenModel, TheSyncLineFollowsTheRowsOwed)
{
    ViewsHub hub(true);
    VerdaleScreenModel model(*hub);
    ShownState shown(model);
    hub->startSession(mode(QStringLiteral("Work"), 25), 600);
    hub->sessions().switchLink(test::taskLink(QStringLiteral("t1"), QStringLiteral("Essay")));
    // The minute gives the linked stretch some length before the session ends and leaves one row
    // owed.
    hub.advance(60);
    hub->sessions().end(false);
    ASSERT_EQ(hub->verdaleSync()->pendingCount(), 1);
    EXPECT_EQ(shown.state().syncLine, model.state().syncLine);
    const QString waiting = shown.state().syncLine;

    // A copy, because the next call marks a link in the archive it was taken from. value(0) yields
    // a default link if there were none, where an index would be out of range.
    const Session done = hub->sessions().archive().sessions.last();
    hub->sessions().markLinkRejected(done.id, done.links.value(0).id, hub->clock().now(),
                                     QStringLiteral("Verdale replied with 400."));
    ASSERT_EQ(hub->verdaleSync()->pendingCount(), 0);
    // No session started or ended in between, so the changed text goes back to the queue alone.
    EXPECT_NE(shown.state().syncLine, waiting);
    EXPECT_EQ(shown.state().syncLine, model.state().syncLine);
}

// One model goes through empty lists, filled lists and an opened group without being rebuilt, so
// it has to follow the hub's setters.
TEST(VerdaleScreenModel, RowsFollowTheListsInTheirGroups)
{
    ViewsHub hub(true);
    ASSERT_TRUE(hub->verdaleAuth().isSignedIn());
    VerdaleScreenModel model(*hub);
    const QString today = QStringLiteral("header Today \u00b7 Monday");
    const QString habits = QStringLiteral("header Today's habits");
    // Empty groups keep their header and get a line of their own, while the earlier group has no
    // toggle at all when it has no tasks.
    EXPECT_EQ(skeleton(model.state().rows),
              (QStringList{today, QStringLiteral("empty Nothing planned for today in Verdale."), habits,
                           QStringLiteral("empty No habits today.")}));

    VerdaleTask done = task(QStringLiteral("t2"), QStringLiteral("Sent"), 2, QStringLiteral("mon"));
    done.done = true;
    VerdaleTask doneEarlier = task(QStringLiteral("t4"), QStringLiteral("Filed"), 1, QStringLiteral("sun"));
    doneEarlier.done = true;
    // The third argument is the day's place in the planner week, where Monday is 2. The open tasks
    // at 0 and 1 make up the (2) in the toggle, t1 at 2 is today's, t5 at 4 lies ahead, and t2 and
    // t4 drop out as done.
    hub->setVerdaleTasks(
        {task(QStringLiteral("t0"), QStringLiteral("Slides"), 0, QStringLiteral("sat")),
         task(QStringLiteral("t1"), QStringLiteral("Report"), 2, QStringLiteral("mon")), done,
         task(QStringLiteral("t3"), QStringLiteral("Budget"), 1, QStringLiteral("sun")), doneEarlier,
         task(QStringLiteral("t5"), QStringLiteral("Later"), 4, QStringLiteral("wed"))});
    // A done habit stays listed, unlike a done task.
    hub->setVerdaleHabits({habit(QStringLiteral("h1"), QStringLiteral("Read"), false),
                           habit(QStringLiteral("h2"), QStringLiteral("Stretch"), true)});
    const QString toggle = QStringLiteral("toggle Earlier this week (2)");
    EXPECT_EQ(skeleton(model.state().rows),
              (QStringList{today, QStringLiteral("task t1"), toggle, habits, QStringLiteral("habit h1"),
                           QStringLiteral("habit h2")}));
    // Opening the group puts its rows right under the toggle, in the order of the hub's list; the
    // count in the title stays.
    model.setShowsEarlier(true);
    EXPECT_EQ(skeleton(model.state().rows),
              (QStringList{today, QStringLiteral("task t1"), toggle + QStringLiteral(" open"),
                           QStringLiteral("task t0"), QStringLiteral("task t3"), habits,
                           QStringLiteral("habit h1"), QStringLiteral("habit h2")}));
}

TEST(VerdaleScreenModel, EachRowShowsItsOwnParts)
{
    ViewsHub hub(true);
    VerdaleScreenModel model(*hub);
    VerdaleTask urgent = task(QStringLiteral("t1"), QStringLiteral("Report"), 2, QStringLiteral("mon"),
                              QStringLiteral("work"));
    urgent.isHighPriority = true;
    hub->setVerdaleTasks(
        {urgent, task(QStringLiteral("t2"), QStringLiteral("Plain"), 2, QStringLiteral("mon"))});
    hub->setVerdaleHabits({habit(QStringLiteral("h1"), QStringLiteral("Read"), false),
                           habit(QStringLiteral("h2"), QStringLiteral("Stretch"), true)});
    const VerdaleScreenModel::State s = model.state();
    EXPECT_EQ(s.account, QStringLiteral("Verdale")) << "an account without an address";

    // nullopt means the row leaves the part out, which an empty string would not match. The
    // category's colour has to be valid exactly where a name is expected.
    const struct {
        const char *id;
        const char *symbol;
        ColorRole role;
        std::optional<QString> category;
        std::optional<QString> subtitle;
    } cases[] = {
        {"t1", "exclamationmark.circle", ColorRole::orange, QStringLiteral("Work"),
         QStringLiteral("high priority")},
        {"t2", "circle", ColorRole::secondary, std::nullopt, std::nullopt},
        {"h1", "circle", ColorRole::secondary, std::nullopt, std::nullopt},
        {"h2", "checkmark.circle.fill", ColorRole::green, std::nullopt, QStringLiteral("Done today")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const Row *row = rowFor(s.rows, QString::fromLatin1(c.id));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(row->symbolRole, c.role);
        EXPECT_EQ(row->categoryName, c.category);
        EXPECT_EQ(row->categoryColor.isValid(), c.category.has_value());
        EXPECT_EQ(row->subtitle, c.subtitle);
        EXPECT_FALSE(row->note) << "nothing runs";
    }
}

// The menu starts in a mode, or once a session runs on something else restarts in one; the pin
// submenu names the category, else "this task" for a task with only a master id, and is left out
// for a task with neither; the pinned mode is checked.
TEST(VerdaleScreenModel, TheTaskMenuStartsOrRestartsAndOffersThePin)
{
    ViewsHub hub(true);
    const FocusMode work = mode(QStringLiteral("Work"), 25);
    const FocusMode deep = mode(QStringLiteral("Deep"), 50);
    hub->modes().setModes({work, deep});
    VerdaleScreenModel model(*hub);
    // It has a master id but no category, so a rule for it can name the task only.
    VerdaleTask mastered = task(QStringLiteral("t2"), QStringLiteral("Mastered"), 2, QStringLiteral("mon"));
    mastered.masterID = QStringLiteral("m2");
    hub->setVerdaleTasks({task(QStringLiteral("t1"), QStringLiteral("Filed"), 2, QStringLiteral("mon"),
                               QStringLiteral("work")),
                          mastered,
                          task(QStringLiteral("t3"), QStringLiteral("Bare"), 2, QStringLiteral("mon"))});
    hub->alwaysUse(deep, mastered);

    // Kind and label in one string; the expected prefixes below use the same cast, so the enum's
    // numbers do not matter. A divider without a label leaves the number and a space.
    const auto kindsAndLabels = [](const QList<MenuItem> &menu) {
        QStringList lines;
        for (const MenuItem &entry : menu)
            lines.append(QString::number(int(entry.kind)) + QLatin1Char(' ') + entry.label);
        return lines;
    };
    // Derives the state anew for each call, so it sees a session started in between, and returns a
    // copy since the rows go with the call.
    const auto menuOf = [&](const char *id) {
        const QList<Row> rows = model.state().rows;
        const Row *row = rowFor(rows, QString::fromLatin1(id));
        return row ? row->menu : QList<MenuItem>();
    };
    const QString section = QString::number(int(MenuItem::Kind::section)) + QLatin1Char(' ');
    const QString divider = QString::number(int(MenuItem::Kind::divider)) + QLatin1Char(' ');
    const QString pinMenu = QString::number(int(MenuItem::Kind::pinMenu)) + QLatin1Char(' ');
    const QString modesLine =
        QString::number(int(MenuItem::Kind::modesForVerdale)) + QStringLiteral(" Modes for Verdale\u2026");

    const QList<MenuItem> filed = menuOf("t1");
    // With two modes the places are fixed: 0 the section title, 1 and 2 the modes, 3 a divider, 4
    // the pin menu, 5 a divider, 6 the modes entry. The size is asserted first because the lines
    // below index into the list.
    ASSERT_EQ(filed.size(), 7);
    EXPECT_EQ(kindsAndLabels(filed)[0], section + QStringLiteral("Start in"));
    EXPECT_EQ(filed[1].kind, MenuItem::Kind::start);
    EXPECT_EQ(filed[1].modeID, work.id);
    EXPECT_EQ(kindsAndLabels(filed).mid(3),
              (QStringList{divider, pinMenu + QStringLiteral("Always use for Work"), divider, modesLine}));
    for (const MenuItem &pin : filed[4].items)
        EXPECT_FALSE(pin.checked) << "no rule for the category";

    const QList<MenuItem> pinned = menuOf("t2");
    ASSERT_EQ(pinned.size(), 7);
    EXPECT_EQ(pinned[4].label, QStringLiteral("Always use for this task"));
    ASSERT_EQ(pinned[4].items.size(), 4) << "the two modes, a divider and No rule";
    EXPECT_FALSE(pinned[4].items[0].checked);
    // Deep is the second mode, hence place 1.
    EXPECT_TRUE(pinned[4].items[1].checked);
    EXPECT_EQ(pinned[4].items[1].symbol, QStringLiteral("checkmark"));
    EXPECT_EQ(pinned[4].items[3].kind, MenuItem::Kind::noRule);

    // Without a pin menu one divider goes as well, which leaves five entries.
    EXPECT_EQ(kindsAndLabels(menuOf("t3")).mid(3), (QStringList{divider, modesLine})) << "nothing to pin by";

    // This session has no link, so t3 is something else than what runs.
    hub->startSession(work, 25 * 60);
    const QList<MenuItem> running = menuOf("t3");
    ASSERT_FALSE(running.isEmpty());
    EXPECT_EQ(running[0].label, QStringLiteral("Restart in"));
    EXPECT_EQ(running[1].kind, MenuItem::Kind::restart);
}

} // namespace
