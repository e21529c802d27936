/*
 * Turns an app rule into text and back; parsing compares against the writer's own output, so the
 * two directions cannot drift apart.
 */
#pragma once

#include <QString>
#include <optional>

namespace stillwick {

// How a focus mode judges application switches.
enum class AppRule { off, allowList, blockList };

inline QString toString(AppRule rule)
{
    switch (rule) {
    case AppRule::off:
        return QStringLiteral("off");
    case AppRule::allowList:
        return QStringLiteral("allowList");
    case AppRule::blockList:
        return QStringLiteral("blockList");
    }
    return QStringLiteral("off");
}

inline std::optional<AppRule> appRuleFromString(const QString &raw)
{
    // A new case must join this list too, or its text will not parse.
    for (AppRule rule : {AppRule::off, AppRule::allowList, AppRule::blockList}) {
        if (raw == toString(rule))
            return rule;
    }
    return std::nullopt;
}

} // namespace stillwick
