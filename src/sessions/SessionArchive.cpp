#include "SessionArchive.h"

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
