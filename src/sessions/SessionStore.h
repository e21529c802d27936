#pragma once

#include "platform/Result.h"
#include "sessions/SessionArchive.h"

#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

// Where the session engine keeps the history archive.
class SessionStore {
public:
    // What saveAside() kept in an earlier run, and where.
    struct KeptRun {
        QString location;
        SessionArchive archive;
    };

    virtual ~SessionStore() = default;

    // The stored archive (empty when nothing is stored yet), or why it cannot be read.
    [[nodiscard]] virtual Result<SessionArchive> load() = 0;
    // Where the last load() moved a stored archive it could not decode, the empty archive
    // taking its place; none when it moved nothing.
    virtual std::optional<QString> setAsideFile() const { return std::nullopt; }
    // Replaces what is stored by `archive`.
    [[nodiscard]] virtual Result<void> save(const SessionArchive &archive) = 0;
    // Keeps `archive` beside what is stored, which stays untouched: where a run whose load
    // failed keeps its sessions. Each call replaces what the previous one kept. Returns where
    // it went, for the user to find (empty when not in a file).
    [[nodiscard]] virtual Result<QString> saveAside(const SessionArchive &archive) = 0;
    // The archives earlier runs kept aside that are still waiting to be taken in, oldest
    // first. One that cannot be read stays where it is and is left out.
    [[nodiscard]] virtual QList<KeptRun> keptRuns() { return {}; }
    // Deletes a kept archive (an earlier run's, or this run's) once the store holds everything
    // in it.
    [[nodiscard]] virtual Result<void> removeKeptRun(const QString &location)
    {
        Q_UNUSED(location);
        return {};
    }
};

} // namespace stillwick
