/*
 * Builds modes, sessions, distractions and links by setting the fields named here and leaving the
 * others at their types' defaults. Identities that are not passed in are freshly generated, so two
 * calls with equal arguments give values with different ids. endedSession() builds on session()
 * and distraction().
 */
#include "Fixtures.h"

namespace stillwick::test {

FocusMode mode(const QString &name, ModeKind kind, qint64 minutes)
{
    return mode(QUuid::createUuid(), name, kind, minutes);
}

FocusMode mode(const QUuid &id, const QString &name, ModeKind kind, qint64 minutes)
{
    FocusMode m;
    m.id = id;
    m.name = name;
    m.kind = kind;
    m.defaultMinutes = minutes;
    return m;
}

Session session(SessionType type, const QDateTime &start, double planned, SessionStatus status)
{
    Session s;
    s.id = QUuid::createUuid();
    s.type = type;
    s.status = status;
    s.startedAt = start;
    s.lastSeenAt = start;
    s.plannedDuration = planned;
    return s;
}

Session endedSession(SessionType type, const std::optional<QString> &modeName,
                     const std::optional<ModeKind> &kind, double focused, int distractions)
{
    // The null QDateTime leaves the start and last-seen times invalid; a test that depends on
    // dates has to set them.
    Session s = session(type, QDateTime(), 0, SessionStatus::completed);
    s.modeID = modeName ? std::optional(QUuid::createUuid()) : std::nullopt;
    s.modeName = modeName;
    s.modeKind = kind;
    s.focusedDuration = focused;
    // Each event copies the session's id, so the id must be set before this loop.
    for (int i = 0; i < distractions; ++i)
        s.distractions.append(distraction(s, QDateTime(), QStringLiteral("chat"), QStringLiteral("Chat")));
    return s;
}

DistractionEvent distraction(const Session &owner, const QDateTime &at, const QString &bundleIdentifier,
                             const QString &appName, const std::optional<QString> &site)
{
    // The members are filled by position, so this order must match their declaration in
    // DistractionEvent.
    return DistractionEvent{QUuid::createUuid(), owner.id, at, bundleIdentifier, appName, site};
}

SessionLink taskLink(const QString &taskID, const QString &title, const QDateTime &start)
{
    SessionLink link;
    link.id = QUuid::createUuid();
    link.kind = LinkKind::task;
    link.taskID = taskID;
    link.title = title;
    link.startedAt = start;
    return link;
}

} // namespace stillwick::test
