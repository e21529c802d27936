#pragma once

#include "platform/Result.h"
#include "sessions/SessionArchive.h"

namespace stillwick {

// Where the session engine keeps the history archive.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // The stored archive (empty when nothing is stored yet), or why it cannot be read.
    [[nodiscard]] virtual Result<SessionArchive> load() = 0;
    // Replaces what is stored by `archive`.
    [[nodiscard]] virtual Result<void> save(const SessionArchive &archive) = 0;
    // Keeps `archive` beside what is stored, which stays untouched: where a run whose load
    // failed keeps its sessions. Each call replaces what the previous one kept. Returns where
    // it went, for the user to find (empty when not in a file).
    [[nodiscard]] virtual Result<QString> saveAside(const SessionArchive &archive) = 0;
};

} // namespace stillwick
