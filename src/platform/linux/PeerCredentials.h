#pragma once

#include <QtGlobal>
#include <optional>

namespace stillwick {

// Who is at the other end of a local (Unix) socket, as the kernel tells it (SO_PEERCRED).
struct PeerCredentials {
    qint64 pid = 0;
    quint32 uid = 0;

    // Nothing when the descriptor is not a connected local socket.
    static std::optional<PeerCredentials> of(qintptr socketDescriptor);
    // Whether the peer runs as the same user as this process.
    static bool isSameUser(qintptr socketDescriptor);
};

} // namespace stillwick
