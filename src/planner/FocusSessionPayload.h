#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace stillwick {

// One row of finished focused time, as posted to "/planner/sessions".
struct FocusSessionPayload {
    QString id;
    QString weekID;
    std::optional<QString> dayID;
    std::optional<QString> taskID;
    std::optional<QString> masterID;
    std::optional<QString> categoryID;
    QDateTime startedAt;
    QDateTime endedAt;
    qint64 durationSec = 0;
    std::optional<qint64> plannedSec;
    QString mode;    // "focus" or "break"
    QString outcome; // "completed" or "abandoned"
    std::optional<int> localHour;
    std::optional<int> localDow;
    QString source = QStringLiteral("desktop");
    std::optional<QString> deviceID;
    std::optional<QString> modeName;
    std::optional<qint64> distractions;
    std::optional<qint64> pauses;

    bool operator==(const FocusSessionPayload &) const = default;

    // Absent fields leave their key out; nothing is ever written as null.
    QJsonObject jsonObject() const;
};

// Instants sent to the planner: UTC, whole seconds, suffix Z.
QString verdaleTimestamp(const QDateTime &instant);

} // namespace stillwick
