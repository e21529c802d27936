#pragma once

#include "platform/Result.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

struct FocusMode;

// The rules that pick a mode and a length for a planner task or habit. A plain value kept by the
// preferences; mode ids may name modes that no longer exist (the router skips those).
struct VerdaleRouting {
    QMap<QString, QUuid> categoryModeIDs; // planner category id -> mode
    QMap<QString, QUuid> taskModeIDs;     // a task's master id -> pinned mode
    std::optional<QUuid> habitModeID;
    std::optional<QUuid> fallbackModeID;
    bool usesEstimates = true;
    qint64 minimumMinutes = 5;
    qint64 maximumMinutes = 120;

    bool operator==(const VerdaleRouting &) const = default;

    // No empty rule keys; 1 <= minimum <= maximum <= 240 (the maximum is raised to the minimum).
    VerdaleRouting sanitized() const;

    // Sets the rule, or removes it for no mode. The key is stored as given.
    void setModeForCategory(const std::optional<QUuid> &mode, const QString &categoryID);
    void setModeForTask(const std::optional<QUuid> &mode, const QString &masterID);

    // A copy without references to modes outside `ids`; switches and bounds unchanged.
    VerdaleRouting pruningModes(const QSet<QUuid> &ids) const;
    // Keeps only the task pins whose master id is in `masterIDs`.
    void prunePins(const QSet<QString> &masterIDs);

    // The default rules, with "study" and "work" pointing at matching focus modes.
    static VerdaleRouting seeded(const QList<FocusMode> &modes);

    QJsonObject toJson() const;
    // Absent and null members take their defaults; a member of the wrong type fails. Not sanitised.
    static Result<VerdaleRouting> fromJson(const QJsonValue &value);
};

} // namespace stillwick
