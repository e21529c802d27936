#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

// The automatic loop's settings. Readers plan with the sanitised copy.
struct CycleSettings {
    bool isEnabled = false;
    std::optional<QUuid> focusModeID;
    std::optional<QUuid> breakModeID;
    qint64 focusMinutes = 25;
    qint64 shortBreakMinutes = 5;
    qint64 longBreakMinutes = 15;
    qint64 focusSessionsBeforeLongBreak = 4;

    static const CycleSettings default_;

    bool operator==(const CycleSettings &) const = default;

    // Focus 1–240 minutes, each break 1–120, 1–12 focus sessions before the long break.
    CycleSettings sanitized() const;

    // Never writes the older "focusType"; leaves out mode ids that are not set.
    QJsonObject toJson() const;
    // Reads the older "focusType" when "focusModeID" is absent. Does not clamp.
    static Result<CycleSettings> fromJson(const QJsonValue &value);
};

inline const CycleSettings CycleSettings::default_{};

} // namespace stillwick
