#pragma once

#include "AppRule.h"
#include "ModeKind.h"
#include "ModeTint.h"
#include "SessionType.h"
#include "platform/Result.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace stillwick {

// What a session runs: a named kind of session with its look, default length, app rule and
// blocked websites. A plain value; the mode store keeps the ordered list.
struct FocusMode {
    // The fixed identities of the three built-in modes.
    struct BuiltIn {
        static constexpr QUuid study{0xF0C05000, 0x0000, 0x4000, 0xA0, 0x00, 0, 0, 0, 0, 0, 0x01};
        static constexpr QUuid work{0xF0C05000, 0x0000, 0x4000, 0xA0, 0x00, 0, 0, 0, 0, 0, 0x02};
        static constexpr QUuid rest{0xF0C05000, 0x0000, 0x4000, 0xA0, 0x00, 0, 0, 0, 0, 0, 0x03};
    };

    QUuid id;
    QString name;
    QString symbolName = QStringLiteral("target");
    ModeTint tint = ModeTint::accent;
    ModeKind kind = ModeKind::focus;
    qint64 defaultMinutes = 25;
    AppRule rule = AppRule::off;
    QStringList apps;         // desktop-entry ids, in the user's order
    QStringList blockedSites; // canonical hosts once sanitised
    bool hidesBlockedApps = true;
    bool hidesAnythingOffList = false;
    bool isBuiltIn = false;

    bool operator==(const FocusMode &) const = default;

    // True for a focus mode whose rule is not off and whose app list is not empty.
    bool watchesApps() const;
    // The cleaned copy every stored mode goes through: name, length, symbol, apps and sites. A
    // site written as an address becomes its host; a host stays as it was stored (also one that
    // still starts with "www."), so cleaning again changes nothing.
    FocusMode sanitized() const;

    // Study, Work and Break, built from the per-session-type preferences of earlier versions.
    static QList<FocusMode> seeds(const QMap<SessionType, double> &durations,
                                  const QMap<SessionType, QStringList> &allowLists);

    // The stored form: one object with all twelve keys.
    QJsonObject toJson() const;
    // An error when "id" or "name" is missing, or a key has the wrong type or names no case.
    // Absent and null keys take their defaults; unknown keys are ignored.
    static Result<FocusMode> fromJson(const QJsonValue &value);
};

} // namespace stillwick
