#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace stillwick {

struct FocusMode;

// What the front-application monitor does with an application under a mode.
enum class BlockDecision {
    allow, // free
    log,   // logged as a distraction after the grace period, left in front
    hide,  // hidden at once and logged
};

struct BlockRules {
    // The application itself, a mode that is not for focus, rule off or an empty list let
    // everything through. Allow list: a listed application is free; an unlisted one is hidden
    // when the mode hides anything off its list, unless it is protected or blocking is paused,
    // and otherwise logged. Block list: an unlisted application is free; a listed one is hidden
    // when the mode hides blocked applications, unless it is protected or blocking is paused,
    // and otherwise logged. Blocking is paused while `now` is earlier than `pausedUntil`.
    static BlockDecision decide(const QString &bundleIdentifier, const FocusMode &mode, bool own,
                                const std::optional<QDateTime> &pausedUntil, const QDateTime &now);

    // The websites watched while a session of the mode runs: a focus mode's blocked sites;
    // none for a rest mode.
    static QStringList watchedSites(const FocusMode &mode);
};

} // namespace stillwick
