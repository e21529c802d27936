#pragma once

#include "sessions/EnumText.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

enum class LinkKind { task, habit };

// The stored texts.
inline constexpr EnumText<LinkKind> linkKindTexts[] = {{LinkKind::task, "task"}, {LinkKind::habit, "habit"}};

inline QString toString(LinkKind kind)
{
    return enumText(linkKindTexts, kind);
}

inline std::optional<LinkKind> linkKindFromString(const QString &raw)
{
    return enumFromText(linkKindTexts, QStringView(raw));
}

// A stretch of a session attributed to one planner task or habit; its id is the id of the
// planner row sent for it. The planner makes new ones (planner/PlannerLinks.h).
struct SessionLink {
    QUuid id;
    LinkKind kind = LinkKind::task;
    std::optional<QString> taskID;
    std::optional<QString> masterID;
    std::optional<QString> habitID;
    std::optional<QString> categoryID;
    QString title;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    std::optional<QDateTime> syncedAt;
    // The planner refused this row for good (a client error): when, and what it said. Such a
    // row is not sent again; the message stays for the user to see.
    std::optional<QDateTime> rejectedAt;
    std::optional<QString> rejectionMessage;
    // The planner account signed in when the link was recorded; its row goes to that account
    // only. None in histories written before accounts were recorded: sent to any account.
    std::optional<QString> uid;

    bool operator==(const SessionLink &) const = default;
};

} // namespace stillwick
