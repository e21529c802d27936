#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

enum class LinkKind { task, habit };

inline QString toString(LinkKind kind)
{
    return kind == LinkKind::habit ? QStringLiteral("habit") : QStringLiteral("task");
}

inline std::optional<LinkKind> linkKindFromString(const QString &raw)
{
    if (raw == QLatin1String("task"))
        return LinkKind::task;
    if (raw == QLatin1String("habit"))
        return LinkKind::habit;
    return std::nullopt;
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

    bool operator==(const SessionLink &) const = default;
};

} // namespace stillwick
