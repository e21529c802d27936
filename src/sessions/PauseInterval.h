#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace stillwick {

// One pause of a session; open while it has no end.
struct PauseInterval {
    QDateTime start;
    std::optional<QDateTime> end;

    bool isOpen() const { return !end.has_value(); }
    bool operator==(const PauseInterval &) const = default;
};

// Why the engine was asked to pause. Not stored with the session.
enum class PauseReason { user, systemSleep };

inline QString toString(PauseReason reason)
{
    return reason == PauseReason::systemSleep ? QStringLiteral("systemSleep") : QStringLiteral("user");
}

} // namespace stillwick
