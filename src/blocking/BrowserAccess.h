#pragma once

#include <QString>
#include <optional>

namespace stillwick {

// The last known state of our reach into one browser: granted (its extension answers),
// denied (no extension of ours is connected for it), unsupported (the extension cannot do
// what was asked), notRunning, failed (any other error), or unknown (never asked).
enum class BrowserAccess { unknown, granted, denied, unsupported, notRunning, failed };

inline QString toString(BrowserAccess access)
{
    switch (access) {
    case BrowserAccess::unknown:
        return QStringLiteral("unknown");
    case BrowserAccess::granted:
        return QStringLiteral("granted");
    case BrowserAccess::denied:
        return QStringLiteral("denied");
    case BrowserAccess::unsupported:
        return QStringLiteral("unsupported");
    case BrowserAccess::notRunning:
        return QStringLiteral("notRunning");
    case BrowserAccess::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}

inline std::optional<BrowserAccess> browserAccessFromString(const QString &raw)
{
    for (BrowserAccess access :
         {BrowserAccess::unknown, BrowserAccess::granted, BrowserAccess::denied, BrowserAccess::unsupported,
          BrowserAccess::notRunning, BrowserAccess::failed}) {
        if (raw == toString(access))
            return access;
    }
    return std::nullopt;
}

} // namespace stillwick
