#pragma once

#include "sessions/DistractionEvent.h"
#include "sessions/Session.h"
#include "sessions/SkipEvent.h"

#include <QList>

namespace stillwick {

// The whole history: the root of the history file.
struct SessionArchive {
    // Carried through as read; never validated.
    qint64 schemaVersion = 1;
    // In the order first saved, which is start order.
    QList<Session> sessions;
    QList<SkipEvent> skips;

    static SessionArchive empty() { return {}; }

    bool operator==(const SessionArchive &) const = default;

    // Replaces the session with the same id in place, or appends it.
    void upsert(const Session &session);
    // Takes in what `newer` (a run's archive kept aside) holds: its copy of a session replaces
    // ours, a session or skip we lack goes in at its place in start order. Returns how many
    // sessions it added or changed.
    qsizetype merge(const SessionArchive &newer);
    // Completed sessions, latest start first; equal starts keep archive order.
    QList<Session> completedSessions() const;
    // Every distraction of every session, in archive order.
    QList<DistractionEvent> allDistractions() const;
};

} // namespace stillwick
