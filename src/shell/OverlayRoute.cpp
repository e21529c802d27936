/*
 * Copies what the prompt needs out of a session, so the context outlives it, and renders a wake
 * choice as text.
 */
#include "OverlayRoute.h"

#include "sessions/Session.h"

namespace stillwick {

SessionEndContext::SessionEndContext(const Session &session)
    : sessionID(session.id), modeID(session.modeID), modeName(session.shownName()),
      kind(session.effectiveKind()), focusedDuration(session.focusedDuration),
      distractionCount(int(session.distractions.size()))
{
}

QString WakeChoice::description() const
{
    switch (type) {
    case Case::start:
        // Both arguments are substituted in one pass, so a "%2" inside a mode name stays literal.
        return QStringLiteral("start(%1, %2)")
            .arg(mode.name, duration ? QString::number(*duration) : QStringLiteral("default"));
    case Case::resume:
        return QStringLiteral("resume");
    case Case::endPaused:
        return QStringLiteral("endPaused");
    case Case::skip:
        return QStringLiteral("skip");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("resume");
}

} // namespace stillwick
