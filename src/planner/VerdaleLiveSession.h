#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace stillwick {

// The live timing record of one device, or of the planner's own web timer.
struct VerdaleLiveSession {
    QString deviceID;
    QString source = QStringLiteral("web");
    std::optional<QString> deviceName;
    QString state = QStringLiteral("running");
    std::optional<QString> weekID;
    std::optional<QString> dayID;
    std::optional<QString> taskID;
    std::optional<QString> taskTitle;
    std::optional<QString> modeName;
    std::optional<QDateTime> startedAt;
    std::optional<qint64> plannedSec;
    std::optional<qint64> elapsedSec;
    std::optional<QDateTime> updatedAt;

    bool operator==(const VerdaleLiveSession &) const = default;
};

} // namespace stillwick
