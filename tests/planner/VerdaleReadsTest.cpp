// The tolerant mappings of the planner's answers, on answers in hand.
#include "planner/VerdaleClient.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Reports a literal that is not a JSON object, which would otherwise pass for an empty answer and
// satisfy the tests that expect no entries.
QJsonObject parse(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

QStringList titles(const QList<VerdaleTask> &tasks)
{
    QStringList list;
    for (const VerdaleTask &task : tasks)
        list.append(task.title);
    return list;
}

} // namespace

TEST(VerdaleReads, TasksAreSkippedSortedAndJoinedToTheirMasters)
{
    EXPECT_TRUE(VerdaleClient::tasks(QJsonObject{}).isEmpty());
    EXPECT_TRUE(VerdaleClient::tasks(parse(R"({"days":[]})")).isEmpty());

    // Tasks without an id or with blank or non-text text are skipped, which drops three of
    // Monday's five. The rest sort by day index, then order. Saturday and the unknown day both
    // have index 0, so "late saturday" and "tie" share the key 0, 9 and stay in input order, while
    // Monday has index 2 and comes last despite its low order values.
    const auto tasks = VerdaleClient::tasks(parse(R"({"data":{
        "masterTasks":[{"id":"m1","categoryId":"work","estimateMin":45,"priority":"high"},
                       {"id":"m2","estimateMin":12.5,"priority":"HIGH"},{"categoryId":"lost"},
                       {"id":"m1","categoryId":"study","estimateMin":30,"priority":"high"}],
        "days":[{"id":"mon","tasks":[{"id":"a","text":"second","order":2,"masterId":"m1","done":true,"timeSpent":600},
                                     {"id":"b","text":"  first \n","order":1,"masterId":"nobody"},
                                     {"id":"c","text":"   "},{"text":"no id"},{"id":"d","text":5}]},
                {"id":"sat","tasks":[{"id":"e","text":"late saturday","order":9,"masterId":"m2","timeSpent":1.5}]},
                {"id":"someday","tasks":[{"id":"f","text":"unknown day","order":0},{"id":"g","text":"tie","order":9}]},
                {"tasks":[{"id":"h","text":"no day","order":"3","done":"yes"}]}]}})"));

    // Saturday first whatever the order; equal keys keep their input order.
    EXPECT_EQ(titles(tasks), (QStringList{QStringLiteral("unknown day"), QStringLiteral("no day"),
                                          QStringLiteral("late saturday"), QStringLiteral("tie"),
                                          QStringLiteral("first"), QStringLiteral("second")}));
    // m1 appears twice among the masters, and the join takes category and estimate from the second
    // entry: study and 30, not work and 45.
    const VerdaleTask &second = tasks[5];
    EXPECT_EQ(second.masterID, QStringLiteral("m1"));
    EXPECT_EQ(second.categoryID, QStringLiteral("study")); // the later master wins
    EXPECT_EQ(second.estimateMinutes, 30);
    EXPECT_TRUE(second.isHighPriority);
    EXPECT_TRUE(second.done);
    EXPECT_EQ(second.spentSeconds, 600);
    EXPECT_EQ(second.dayID, QStringLiteral("mon"));
    EXPECT_EQ(second.dayIndex, 2);

    // A master id that matches nothing is kept on the task. Only the joined fields stay empty.
    const VerdaleTask &first = tasks[4];
    EXPECT_EQ(first.masterID, QStringLiteral("nobody"));
    EXPECT_FALSE(first.categoryID);
    EXPECT_FALSE(first.estimateMinutes);
    EXPECT_FALSE(first.isHighPriority);

    const VerdaleTask &saturday = tasks[2];
    EXPECT_FALSE(saturday.estimateMinutes); // 12.5 is not an integer
    EXPECT_FALSE(saturday.isHighPriority);  // "HIGH" is not "high"
    // A timeSpent of 1.5 is treated as absent, not rounded.
    EXPECT_FALSE(saturday.spentSeconds);

    // The unrecognised day id is kept as received, and only its sort index falls back to 0.
    EXPECT_EQ(tasks[0].dayID, QStringLiteral("someday"));
    EXPECT_EQ(tasks[0].dayIndex, 0);
    EXPECT_EQ(tasks[1].dayID, QString());
    // Values of the wrong type are not converted: "yes" is not true, and the order "3" counts as
    // 0.
    EXPECT_FALSE(tasks[1].done);
    EXPECT_EQ(tasks[1].order, 0);
}

TEST(VerdaleReads, HabitsNeedTheirListAndTickOnlyTodaysCompletedEntry)
{
    // A missing list, an object in its place and a list of non-objects all throw, whereas the
    // task, category and live session readers return an empty list when theirs is missing or
    // mistyped.
    for (const char *bad : {"{}", R"({"habits":{}})", R"({"habits":[1,2]})"}) {
        try {
            VerdaleClient::habits(parse(bad), QStringLiteral("2026-01-10"));
            // Reached only when nothing was thrown, so a silently accepted answer fails the test.
            ADD_FAILURE() << bad;
        } catch (const VerdaleClient::ClientError &error) {
            EXPECT_EQ(error, VerdaleClient::ClientError(VerdaleClient::ClientError::Kind::badResponse));
            EXPECT_EQ(error.message(), QStringLiteral("Verdale sent something unexpected."));
        }
    }
    // Three of the six entries remain: h2 is hidden, h5 has no name and the last has no id. The
    // date passed in selects the history entry, so h4, completed the day before, is listed but not
    // ticked.
    const auto habits = VerdaleClient::habits(parse(R"({"habits":[
        {"id":"h1","name":"Read","icon":"book","color":"#fff","history":{"2026-01-10":{"status":"completed"}}},
        {"id":"h2","name":"Hidden","isHidden":true},
        {"id":"h3","name":"Shown","isHidden":false,"history":{"2026-01-10":{"status":"Completed"}}},
        {"id":"h4","name":"Yesterday","history":{"2026-01-09":{"status":"completed"}}},
        {"id":"h5","icon":7},{"name":"no id"}]})"),
                                              QStringLiteral("2026-01-10"));
    // Stops the test on a wrong count, since the checks below index into the list.
    ASSERT_EQ(habits.size(), 3);
    EXPECT_EQ(habits[0], (VerdaleHabit{QStringLiteral("h1"), QStringLiteral("Read"), QStringLiteral("book"),
                                       QStringLiteral("#fff"), true}));
    EXPECT_EQ(habits[1].id, QStringLiteral("h3"));
    EXPECT_FALSE(habits[1].doneToday); // the status is compared exactly
    EXPECT_FALSE(habits[2].doneToday);
}

TEST(VerdaleReads, WeekFocusKeepsTheLaterEntryAndDefaultsToZero)
{
    // Task a is listed with 60 and then 90, and the later value replaces the earlier one. Task b
    // has no seconds and gets 0, and the entry without a task id is ignored. The total is 90 + 0 +
    // 30 = 120; adding up both entries for a would give 180.
    const VerdaleWeekFocus focus = VerdaleClient::weekFocus(
        parse(
            R"({"byTask":[{"taskId":"a","focusSeconds":60},{"taskId":"b"},{"focusSeconds":5},{"taskId":"a","focusSeconds":90}],
                  "unlinked":{"focusSeconds":30}})"),
        QStringLiteral("2026-W02"));
    EXPECT_EQ(focus.weekID, QStringLiteral("2026-W02"));
    EXPECT_EQ(focus.secondsByTask,
              (QMap<QString, qint64>{{QStringLiteral("a"), 90}, {QStringLiteral("b"), 0}}));
    EXPECT_EQ(focus.unlinkedSeconds, 30);
    EXPECT_EQ(focus.totalSeconds(), 120);
    // The week id comes from the argument, not the answer, so even an empty answer yields a
    // labelled result.
    EXPECT_EQ(VerdaleClient::weekFocus(QJsonObject{}, QStringLiteral("w")),
              (VerdaleWeekFocus{QStringLiteral("w"), {}, 0}));
}

TEST(VerdaleReads, LiveSessionsNeedADeviceIdAndDefaultTheRest)
{
    EXPECT_TRUE(VerdaleClient::liveSessions(parse(R"({"live":{}})")).isEmpty());
    // The entry without a device id is dropped, which puts d1 at index 0.
    const auto live = VerdaleClient::liveSessions(parse(R"({"live":[{"state":"paused"},{"deviceId":"d1"},
        {"deviceId":"d2","source":"desktop","state":"break","startedAt":"2026-01-10T09:15:30.250Z",
         "updatedAt":"2026-01-10T09:15:30Z","plannedSec":1500,"elapsedSec":2.5,"taskTitle":"T"},
        {"deviceId":"d3","startedAt":1767999999}]})"));
    ASSERT_EQ(live.size(), 3);
    // An entry holding only a device id must equal a default-built session, so the fallbacks web
    // and running have to agree with the struct's own defaults.
    VerdaleLiveSession bare;
    bare.deviceID = QStringLiteral("d1");
    EXPECT_EQ(live[0], bare);
    EXPECT_EQ(live[0].source, QStringLiteral("web"));
    EXPECT_EQ(live[0].state, QStringLiteral("running"));
    EXPECT_EQ(live[1].startedAt, QDateTime::fromMSecsSinceEpoch(1768036530250, Qt::UTC));
    EXPECT_EQ(live[1].updatedAt, QDateTime::fromSecsSinceEpoch(1768036530, Qt::UTC));
    EXPECT_EQ(live[1].plannedSec, 1500);
    // 2.5 is not a whole number, so the elapsed time is left out while the rest of the entry is
    // kept.
    EXPECT_FALSE(live[1].elapsedSec);
    // A numeric timestamp is not read as a date.
    EXPECT_FALSE(live[2].startedAt);
}

TEST(VerdaleReads, DatesWithOrWithoutFractions)
{
    EXPECT_EQ(VerdaleClient::date(QStringLiteral("2026-01-10T09:15:30.250Z")),
              QDateTime::fromMSecsSinceEpoch(1768036530250, Qt::UTC));
    // The offset is applied: 10:15:30 at +01:00 is the same instant as 09:15:30 UTC.
    EXPECT_EQ(VerdaleClient::date(QStringLiteral("2026-01-10T10:15:30+01:00")),
              QDateTime::fromSecsSinceEpoch(1768036530, Qt::UTC));
    EXPECT_FALSE(VerdaleClient::date(QString()));
    // This number is the very instant tested above, yet only text is accepted. A date without a
    // time is refused as well.
    EXPECT_FALSE(VerdaleClient::date(1768036530));
    EXPECT_FALSE(VerdaleClient::date(QStringLiteral("2026-01-10")));
    EXPECT_FALSE(VerdaleClient::date(QStringLiteral("yesterday")));
}

TEST(VerdaleReads, CategoriesFromThePlanner)
{
    EXPECT_TRUE(VerdaleClient::categories(QJsonObject{}).isEmpty());
    // Entries with an empty or missing id are dropped. A blank or non-text label is replaced by
    // one made from the id, with underscores turned into spaces and words capitalised: deep_work
    // becomes "Deep Work" and c2 becomes "C2". A colour that is not text is left out.
    const auto categories = VerdaleClient::categories(parse(
        R"({"categories":[{"id":"c1","label":" Thesis ","color":"#123456"},{"id":"deep_work","label":"   "},
                                {"id":""},{"label":"no id"},{"id":"c2","label":3,"color":9}]})"));
    EXPECT_EQ(categories, (QList<VerdaleCategory>{
                              {QStringLiteral("c1"), QStringLiteral("Thesis"), QStringLiteral("#123456")},
                              {QStringLiteral("deep_work"), QStringLiteral("Deep Work"), std::nullopt},
                              {QStringLiteral("c2"), QStringLiteral("C2"), std::nullopt}}));
}

TEST(VerdaleReads, ErrorMessages)
{
    using Kind = VerdaleClient::ClientError::Kind;
    EXPECT_EQ(VerdaleClient::ClientError::server(503).message(), QStringLiteral("Verdale replied with 503."));
    EXPECT_EQ(VerdaleClient::ClientError(Kind::notConfigured).message(),
              QStringLiteral("Verdale isn't configured in this build."));
    EXPECT_EQ(VerdaleClient::ClientError(Kind::signedOut).message(),
              QStringLiteral("Sign in to Verdale first."));
    EXPECT_EQ(VerdaleClient::ClientError(Kind::offline).message(),
              QStringLiteral("No connection to Verdale."));
    EXPECT_EQ(VerdaleClient::ClientError(Kind::rateLimited).message(),
              QStringLiteral("Verdale asked us to slow down."));
    EXPECT_EQ(VerdaleClient::ClientError::server(500), VerdaleClient::ClientError::server(500));
    // The status code takes part in equality, so two server errors match only if their codes do.
    EXPECT_FALSE(VerdaleClient::ClientError::server(500) == VerdaleClient::ClientError::server(501));
    // Slash, question mark and space are escaped so that an id stays one path segment and cannot
    // start a query.
    EXPECT_EQ(VerdaleClient::pathSegment(QStringLiteral("a/b?c d")), QStringLiteral("a%2Fb%3Fc%20d"));
}
