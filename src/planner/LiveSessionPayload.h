#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace stillwick {

// The live record of this device's running session, as put to "/planner/focus/live".
struct LiveSessionPayload {
    QString deviceID;
    std::optional<QString> deviceName;
    QString state; // "running", "paused" or "break"
    std::optional<QString> weekID;
    std::optional<QString> dayID;
    std::optional<QString> taskID;
    std::optional<QString> masterID;
    std::optional<QString> categoryID;
    std::optional<QString> taskTitle;
    std::optional<QString> modeName;
    QDateTime startedAt;
    std::optional<qint64> plannedSec;
    std::optional<qint64> elapsedSec;

    bool operator==(const LiveSessionPayload &) const = default;

    // Always carries "source": "desktop"; absent fields leave their key out.
    QJsonObject jsonObject() const;
};

} // namespace stillwick
