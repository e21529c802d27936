/*
 * Reaches its verdict from the arguments alone and stores nothing between calls. decide() settles
 * the exemptions first and list membership second, so protection and a pause matter only for an
 * application the list already counts against.
 */
#include "BlockRules.h"

#include "blocking/BlockPolicy.h"
#include "sessions/FocusMode.h"

namespace stillwick {

BlockDecision BlockRules::decide(const QString &bundleIdentifier, const FocusMode &mode, bool own,
                                 const std::optional<QDateTime> &pausedUntil, const QDateTime &now)
{
    if (own || mode.kind != ModeKind::focus || mode.rule == AppRule::off || mode.apps.isEmpty())
        return BlockDecision::allow;
    const bool listed = mode.apps.contains(bundleIdentifier);
    const bool isProtected = BlockPolicy::protectedBundleIDs.contains(bundleIdentifier);
    // The deadline is exclusive: with a pause until 10:05:00, 10:04:59 is still paused and
    // 10:05:00 is not.
    const bool paused = pausedUntil && now < *pausedUntil;
    if (mode.rule == AppRule::allowList) {
        if (listed)
            return BlockDecision::allow;
        if (!mode.hidesAnythingOffList || isProtected || paused)
            return BlockDecision::log;
        return BlockDecision::hide;
    }
    if (!listed)
        return BlockDecision::allow;
    if (isProtected || !mode.hidesBlockedApps || paused)
        return BlockDecision::log;
    return BlockDecision::hide;
}

QStringList BlockRules::watchedSites(const FocusMode &mode)
{
    if (mode.kind != ModeKind::focus)
        return {};
    return mode.blockedSites;
}

} // namespace stillwick
