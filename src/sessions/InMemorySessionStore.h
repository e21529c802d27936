#pragma once

#include "sessions/SessionStore.h"

#include <QMutex>

namespace stillwick {

// Keeps the archive in memory only: when the history folder cannot be made, and for the
// self-check. Usable from any thread; never fails.
class InMemorySessionStore final : public SessionStore {
public:
    explicit InMemorySessionStore(SessionArchive archive = SessionArchive::empty());

    Result<SessionArchive> load() override;
    Result<void> save(const SessionArchive &archive) override;
    Result<QString> saveAside(const SessionArchive &archive) override;
    // What saveAside() was last given.
    SessionArchive keptAside() const;

private:
    mutable QMutex m_lock;
    SessionArchive m_archive;
    SessionArchive m_aside;
};

} // namespace stillwick
