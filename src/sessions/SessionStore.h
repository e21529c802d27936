#pragma once

#include "sessions/SessionArchive.h"

#include <QString>
#include <optional>

namespace stillwick {

struct StoreError {
    QString message;
};

// Where the session engine keeps the history archive.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // Reads the stored archive into `archive`; on failure returns the error and leaves
    // `archive` as it was.
    [[nodiscard]] virtual std::optional<StoreError> load(SessionArchive &archive) = 0;
    // Replaces what is stored by `archive`.
    [[nodiscard]] virtual std::optional<StoreError> save(const SessionArchive &archive) = 0;
};

} // namespace stillwick
