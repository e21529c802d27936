/*
 * Checks the JSON objects built from a finished session row and from a live session record. Both
 * leave out optional fields that were not set, write times in UTC to the whole second, and add the
 * source "desktop" by themselves. Comparing whole objects also catches unexpected extra keys.
 */
#include "planner/FocusSessionPayload.h"
#include "planner/LiveSessionPayload.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Text that is not a JSON object becomes an empty object, so a typing slip in an expected literal
// shows up as a mismatch.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(VerdalePayloads, ASessionRowWithNothingOptionalHasExactlyTheEightKeys)
{
    FocusSessionPayload row;
    row.id = QStringLiteral("ROW-1");
    row.weekID = QStringLiteral("2026-W02");
    // The fraction is cut, not rounded: 30.750 seconds is written as :30.
    row.startedAt = at("2026-01-10T09:15:30.750Z");
    row.endedAt = at("2026-01-10T09:40:30Z");
    row.durationSec = 1500;
    row.mode = QStringLiteral("focus");
    row.outcome = QStringLiteral("completed");
    EXPECT_EQ(row.jsonObject(), parse(R"({"id":"ROW-1","weekId":"2026-W02","startedAt":"2026-01-10T09:15:30Z",
        "endedAt":"2026-01-10T09:40:30Z","durationSec":1500,"mode":"focus","outcome":"completed","source":"desktop"})"));

    // Zero and the empty string are values, so these fields must now appear. Testing them for
    // truth instead of presence would lose a planned length of 0 or a weekday of 0.
    row.plannedSec = 0;
    row.taskID = QString();
    row.localDow = 0;
    row.deviceID = QStringLiteral("linux-1");
    const QJsonObject full = row.jsonObject();
    EXPECT_EQ(full.value(QLatin1String("plannedSec")), QJsonValue(0));
    EXPECT_EQ(full.value(QLatin1String("taskId")), QJsonValue(QString()));
    EXPECT_EQ(full.value(QLatin1String("localDow")), QJsonValue(0));
    EXPECT_EQ(full.value(QLatin1String("deviceId")), QJsonValue(QStringLiteral("linux-1")));
    EXPECT_FALSE(full.contains(QLatin1String("masterId")));
}

TEST(VerdalePayloads, ALiveRecordAlwaysSaysDesktop)
{
    LiveSessionPayload live;
    live.deviceID = QStringLiteral("linux-1");
    live.state = QStringLiteral("running");
    live.startedAt = at("1970-02-04T17:20:00Z");
    EXPECT_EQ(live.jsonObject(), parse(R"({"deviceId":"linux-1","source":"desktop","state":"running",
        "startedAt":"1970-02-04T17:20:00Z"})"));

    // An empty title is written as "" because it was set, unlike the unset title above.
    live.taskTitle = QString();
    live.elapsedSec = 600;
    live.masterID = QStringLiteral("m");
    EXPECT_EQ(live.jsonObject(), parse(R"({"deviceId":"linux-1","source":"desktop","state":"running",
        "startedAt":"1970-02-04T17:20:00Z","taskTitle":"","elapsedSec":600,"masterId":"m"})"));
}
