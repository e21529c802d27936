/*
 * Checks how a planner task, a habit or a focus deep link becomes the link recorded for a session.
 * Each sessionLink() overload takes its source and a start time, copies the ids and title that the
 * source has, and leaves the other ids and the end and sync times empty. The tests work on plain
 * values, with no network or account.
 */
#include "planner/PlannerLinks.h"

#include "QtPrinters.h"
#include "planner/VerdaleHabit.h"
#include "planner/VerdaleTask.h"

#include <gtest/gtest.h>

using namespace stillwick;

TEST(PlannerLinks, FromPlannerRecords)
{
    const QDateTime t5 = QDateTime::fromSecsSinceEpoch(1'000'005, Qt::UTC);
    VerdaleTask task;
    task.id = QStringLiteral("t1");
    task.masterID = QStringLiteral("m1");
    task.categoryID = QStringLiteral("c1");
    task.title = QStringLiteral("Essay");
    const SessionLink a = sessionLink(task, t5);
    EXPECT_EQ(a.kind, LinkKind::task);
    EXPECT_EQ(a.taskID, QStringLiteral("t1"));
    EXPECT_EQ(a.masterID, QStringLiteral("m1"));
    EXPECT_EQ(a.categoryID, QStringLiteral("c1"));
    EXPECT_EQ(a.habitID, std::nullopt);
    EXPECT_EQ(a.title, QStringLiteral("Essay"));
    EXPECT_EQ(a.startedAt, t5);
    // Passes only if both times are empty: a new link has neither ended nor been synced.
    EXPECT_FALSE(a.endedAt || a.syncedAt);
    EXPECT_FALSE(a.id.isNull());

    VerdaleHabit habit;
    habit.id = QStringLiteral("h1");
    habit.name = QStringLiteral("Read");
    // Starts a second later than the task's link, so a start time carried over from the first
    // would show.
    const SessionLink b = sessionLink(habit, t5.addSecs(1));
    EXPECT_EQ(b.kind, LinkKind::habit);
    EXPECT_EQ(b.habitID, QStringLiteral("h1"));
    EXPECT_EQ(b.title, QStringLiteral("Read"));
    EXPECT_EQ(b.startedAt, t5.addSecs(1));
    EXPECT_FALSE(b.taskID || b.masterID || b.categoryID || b.endedAt || b.syncedAt);
    // Each call makes its own id, so links can be told apart whatever they were made from.
    EXPECT_NE(a.id, b.id);
}

// A focus link whose task this week's list lacks: the task as the link names it.
TEST(PlannerLinks, FromAFocusLinkOffTheList)
{
    const QDateTime t5 = QDateTime::fromSecsSinceEpoch(1'000'005, Qt::UTC);
    VerdaleDeepLink::Focus full;
    full.taskID = QStringLiteral("t9");
    full.masterID = QStringLiteral("m9");
    full.categoryID = QStringLiteral("c9");
    // The week, day, minutes and uid are filled in although no case expects them in the link; for
    // the uid, the loop checks that it stays out.
    full.weekID = QStringLiteral("2026-W10");
    full.dayID = QStringLiteral("mon");
    full.minutes = 45;
    full.title = QStringLiteral("Slides");
    full.uid = QStringLiteral("uid-ada");
    // Only the task id is set, so the missing title has to be replaced by a default while the
    // missing ids stay empty.
    VerdaleDeepLink::Focus bare;
    bare.taskID = QStringLiteral("t8");
    const struct Case {
        const char *what;
        VerdaleDeepLink::Focus focus;
        std::optional<QString> master;
        std::optional<QString> category;
        QString title;
    } cases[] = {
        {"everything the link says of its task", full, QStringLiteral("m9"), QStringLiteral("c9"),
         QStringLiteral("Slides")},
        {"a link with its task's id alone: a plain title", bare, std::nullopt, std::nullopt,
         QStringLiteral("Verdale task")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SessionLink link = sessionLink(c.focus, t5);
        EXPECT_EQ(link.kind, LinkKind::task);
        EXPECT_EQ(link.taskID, c.focus.taskID);
        EXPECT_EQ(link.masterID, c.master);
        EXPECT_EQ(link.categoryID, c.category);
        EXPECT_EQ(link.habitID, std::nullopt);
        EXPECT_EQ(link.title, c.title);
        EXPECT_EQ(link.startedAt, t5);
        EXPECT_FALSE(link.endedAt || link.syncedAt || link.rejectedAt);
        // The account is the one signed in as the link is recorded, not the one the link names.
        EXPECT_EQ(link.uid, std::nullopt);
        EXPECT_FALSE(link.id.isNull());
    }
}
