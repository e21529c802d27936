/*
 * Turns the running session into the JSON object of its live record. It shares verdaleTimestamp()
 * with the finished rows, so both carry instants in the same format.
 */
#include "LiveSessionPayload.h"

#include "FocusSessionPayload.h"
#include "PlannerJson.h"

namespace stillwick {

using plannerjson::putIfPresent;

QJsonObject LiveSessionPayload::jsonObject() const
{
    // The source is a constant here, where FocusSessionPayload has a field for it; the other three
    // keys are written even when empty.
    QJsonObject object{
        {QStringLiteral("deviceId"), deviceID},
        {QStringLiteral("source"), QStringLiteral("desktop")},
        {QStringLiteral("state"), state},
        {QStringLiteral("startedAt"), verdaleTimestamp(startedAt)},
    };
    putIfPresent(object, "deviceName", deviceName);
    putIfPresent(object, "weekId", weekID);
    putIfPresent(object, "dayId", dayID);
    putIfPresent(object, "taskId", taskID);
    putIfPresent(object, "masterId", masterID);
    putIfPresent(object, "categoryId", categoryID);
    putIfPresent(object, "taskTitle", taskTitle);
    putIfPresent(object, "modeName", modeName);
    putIfPresent(object, "plannedSec", plannedSec);
    putIfPresent(object, "elapsedSec", elapsedSec);
    return object;
}

} // namespace stillwick
