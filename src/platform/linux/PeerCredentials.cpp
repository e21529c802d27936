/*
 * Asks the kernel for the process and user id of a socket's peer, and compares that user with this
 * process's effective one.
 */
#include "PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace stillwick {

std::optional<PeerCredentials> PeerCredentials::of(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return std::nullopt;
    return PeerCredentials{credentials.pid, credentials.uid};
}

bool PeerCredentials::isSameUser(qintptr socketDescriptor)
{
    const std::optional<PeerCredentials> peer = of(socketDescriptor);
    // A peer that cannot be determined counts as another user.
    return peer && peer->uid == geteuid();
}

} // namespace stillwick
