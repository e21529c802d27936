/*
 * Turns a finished session into the JSON object the planner receives, and formats the instants in
 * it. The required fields go in first, then putIfPresent() adds the optional ones.
 */
#include "FocusSessionPayload.h"

#include "PlannerJson.h"

namespace stillwick {

using plannerjson::putIfPresent;

// Converting to UTC first gives the suffix Z in place of an offset: 10:15:30.900 at +02:00 ends in
// 08:15:30Z.
QString verdaleTimestamp(const QDateTime &instant)
{
    // Qt::ISODate leaves the milliseconds out, so a fraction is truncated.
    return instant.toUTC().toString(Qt::ISODate);
}

QJsonObject FocusSessionPayload::jsonObject() const
{
    // These keys are written even when their value is empty or zero.
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("weekId"), weekID},
        {QStringLiteral("startedAt"), verdaleTimestamp(startedAt)},
        {QStringLiteral("endedAt"), verdaleTimestamp(endedAt)},
        {QStringLiteral("durationSec"), durationSec},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("source"), source},
    };
    putIfPresent(object, "dayId", dayID);
    putIfPresent(object, "taskId", taskID);
    putIfPresent(object, "masterId", masterID);
    putIfPresent(object, "categoryId", categoryID);
    putIfPresent(object, "plannedSec", plannedSec);
    putIfPresent(object, "localHour", localHour);
    putIfPresent(object, "localDow", localDow);
    putIfPresent(object, "deviceId", deviceID);
    putIfPresent(object, "modeName", modeName);
    putIfPresent(object, "distractions", distractions);
    putIfPresent(object, "pauses", pauses);
    return object;
}

} // namespace stillwick
