/*
 * Keeps the in-memory history: stores sessions by id, folds another archive into this one and
 * picks out lists for readers. Lookups by id are linear in upsert and hashed in merge, which may
 * compare two whole histories.
 */
#include "SessionArchive.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace stillwick {

void SessionArchive::upsert(const Session &session)
{
    for (Session &stored : sessions) {
        if (stored.id == session.id) {
            stored = session;
            return;
        }
    }
    sessions.append(session);
}

qsizetype SessionArchive::merge(const SessionArchive &newer)
{
    // Maps each id to its position. New sessions wait in `added` until the loop is over, because
    // inserting one earlier would shift the positions held here.
    QHash<QUuid, qsizetype> index;
    for (qsizetype i = 0; i < sessions.size(); ++i)
        index.insert(sessions.at(i).id, i);
    qsizetype changed = 0;
    QList<Session> added;
    for (const Session &session : newer.sessions) {
        const auto found = index.constFind(session.id);
        if (found == index.cend()) {
            added.append(session);
        } else if (sessions.at(*found) != session) {
            sessions[*found] = session;
            ++changed;
        }
    }
    // Kept runs are mostly newer than what is stored: the places are found from the end.
    for (const Session &session : std::as_const(added)) {
        qsizetype at = sessions.size();
        // The strict comparison puts a session after stored ones with the same start. With starts
        // at 9:00, 10:00 and 12:00, a new 10:00 session goes in at index 2.
        while (at > 0 && sessions.at(at - 1).startedAt > session.startedAt)
            --at;
        sessions.insert(at, session);
    }
    QSet<QUuid> skipIDs;
    for (const SkipEvent &skip : std::as_const(skips))
        skipIDs.insert(skip.id);
    for (const SkipEvent &skip : newer.skips) {
        if (skipIDs.contains(skip.id))
            continue;
        qsizetype at = skips.size();
        while (at > 0 && skips.at(at - 1).timestamp > skip.timestamp)
            --at;
        skips.insert(at, skip);
    }
    // Skips taken in are not part of the count, and neither are sessions whose two copies were
    // already equal.
    return changed + added.size();
}

QList<Session> SessionArchive::completedSessions() const
{
    QList<Session> completed;
    for (const Session &session : sessions) {
        if (session.status == SessionStatus::completed)
            completed.append(session);
    }
    std::stable_sort(completed.begin(), completed.end(),
                     [](const Session &a, const Session &b) { return a.startedAt > b.startedAt; });
    return completed;
}

QList<DistractionEvent> SessionArchive::allDistractions() const
{
    QList<DistractionEvent> all;
    for (const Session &session : sessions)
        all.append(session.distractions);
    return all;
}

} // namespace stillwick
