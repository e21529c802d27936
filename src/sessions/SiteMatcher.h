#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace stillwick {

// Turns a typed or visited address into its canonical host (lower case, no scheme, credentials,
// port, path, query, fragment, trailing dots or one leading "www.") and matches hosts against
// blocked sites by domain. Pure; safe from any thread.
//
// It lives beside the modes rather than with the blockers because modes clean their website
// lists with it, and this library must not depend on the blocking one.
class SiteMatcher {
public:
    static std::optional<QString> normalize(const QString &text);
    // The canonical form of the first entry whose domain is the address's host or a parent of it.
    static std::optional<QString> match(const QString &url, const QStringList &blockedSites);
};

} // namespace stillwick
