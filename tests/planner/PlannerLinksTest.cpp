#include "planner/PlannerLinks.h"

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
    EXPECT_FALSE(a.endedAt || a.syncedAt);
    EXPECT_FALSE(a.id.isNull());

    VerdaleHabit habit;
    habit.id = QStringLiteral("h1");
    habit.name = QStringLiteral("Read");
    const SessionLink b = sessionLink(habit, t5.addSecs(1));
    EXPECT_EQ(b.kind, LinkKind::habit);
    EXPECT_EQ(b.habitID, QStringLiteral("h1"));
    EXPECT_EQ(b.title, QStringLiteral("Read"));
    EXPECT_EQ(b.startedAt, t5.addSecs(1));
    EXPECT_FALSE(b.taskID || b.masterID || b.categoryID || b.endedAt || b.syncedAt);
    EXPECT_NE(a.id, b.id);
}
