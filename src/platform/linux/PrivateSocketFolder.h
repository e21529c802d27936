#pragma once

#include "platform/Result.h"

#include <QString>

namespace stillwick {

// Where the app's owner-only local sockets may live.
struct PrivateSocketFolder {
    // Creates `folder` when it is missing, then fails unless it is this user's own and closed
    // to others: anyone else who may write to it could put a socket of their own in its place.
    static Result<void> check(const QString &folder);
};

} // namespace stillwick
