#pragma once

#include "sessions/FocusMode.h"
#include "sessions/Session.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// Values built directly, not through the services, for the tests and the self-check.
namespace stillwick::test {

// A mode as a new one is made: a new identity and the given name, kind and length; symbol
// "target", tint accent, rule off, no apps or sites, hides blocked apps, not built in.
FocusMode mode(const QString &name, ModeKind kind = ModeKind::focus, qint64 minutes = 25);
// The same with a chosen identity (a built-in one, or one the caller must name again).
FocusMode mode(const QUuid &id, const QString &name, ModeKind kind = ModeKind::focus, qint64 minutes = 25);

// A session built directly, not through the engine: a new identity, no mode, the given status,
// started and last seen at `start`, `planned` seconds planned; no end, focused time, pauses,
// distractions or links.
Session session(SessionType type, const QDateTime &start, double planned,
                SessionStatus status = SessionStatus::running);

// A completed session as the engine hands it on: its mode's name and kind (and a mode identity
// when it has a name), `focused` seconds, and `distractions` distractions by the app "chat".
Session endedSession(SessionType type, const std::optional<QString> &modeName,
                     const std::optional<ModeKind> &kind, double focused = 0, int distractions = 0);

// A distraction of `owner` at `at` by an application (on a website when `site` is given).
DistractionEvent distraction(const Session &owner, const QDateTime &at, const QString &bundleIdentifier,
                             const QString &appName, const std::optional<QString> &site = std::nullopt);

// A link to a planner task: a new identity, the task's id and title, begun at `start`.
SessionLink taskLink(const QString &taskID, const QString &title, const QDateTime &start = {});

} // namespace stillwick::test
