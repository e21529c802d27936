/*
 * Works out how long a session was focused, from its start, end and pauses, and edits its pause
 * and link lists. A missing end, whether of the session, a pause or a link, is read as the instant
 * the caller passes, so the figures grow while a session runs and stand still once it has ended.
 * Opening a pause or a link leaves the earlier entries in place, and the searches for an open one
 * rely on it being last.
 */
#include "Session.h"

#include <algorithm>

namespace stillwick {

ModeKind Session::effectiveKind() const
{
    if (modeKind)
        return *modeKind;
    return type == SessionType::breakTime ? ModeKind::rest : ModeKind::focus;
}

std::optional<SessionLink> Session::currentLink() const
{
    for (auto it = links.crbegin(); it != links.crend(); ++it) {
        if (!it->endedAt)
            return *it;
    }
    return std::nullopt;
}

double Session::pausedDuration(const QDateTime &asOf) const
{
    double total = 0;
    for (const PauseInterval &pause : pauseIntervals)
        total += std::max(0.0, secondsBetween(pause.start, pause.end.value_or(asOf)));
    return total;
}

double Session::liveFocusedDuration(const QDateTime &asOf) const
{
    // An ended session ignores `asOf`. With a start at 10:00, an end at 10:30 and a pause from
    // 10:10 to 10:15, the result is 1800 - 300 = 1500 seconds.
    const QDateTime end = endedAt.value_or(asOf);
    return std::max(0.0, secondsBetween(startedAt, end) - pausedDuration(end));
}

double Session::focusedDurationOf(const SessionLink &link, const QDateTime &asOf) const
{
    // The link is clipped to the session at both ends before any pause is taken off.
    const QDateTime from = std::max(startedAt, link.startedAt);
    const QDateTime linkEnd = link.endedAt ? *link.endedAt : endedAt.value_or(asOf);
    const QDateTime sessionEnd = endedAt.value_or(asOf);
    const QDateTime to = std::min(linkEnd, sessionEnd);
    if (to <= from)
        return 0;
    double overlap = 0;
    for (const PauseInterval &pause : pauseIntervals) {
        const QDateTime pauseEnd = pause.end.value_or(asOf);
        // A pause outside the stretch gives a negative span, which counts as 0. For a link from
        // 10:10 to 10:30 and a pause from 10:05 to 10:15, only 300 seconds overlap, leaving 900.
        overlap += std::max(0.0, secondsBetween(std::max(from, pause.start), std::min(to, pauseEnd)));
    }
    return std::max(0.0, secondsBetween(from, to) - overlap);
}

void Session::openPause(const QDateTime &at)
{
    // A second call keeps the first pause's start.
    if (!pauseIntervals.isEmpty() && pauseIntervals.constLast().isOpen())
        return;
    pauseIntervals.append(PauseInterval{at, std::nullopt});
}

void Session::closePause(const QDateTime &at)
{
    if (!pauseIntervals.isEmpty() && pauseIntervals.constLast().isOpen())
        pauseIntervals.last().end = at;
}

void Session::closeCurrentLink(const QDateTime &at)
{
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if (!it->endedAt) {
            it->endedAt = at;
            return;
        }
    }
}

void Session::switchLink(const std::optional<SessionLink> &newLink, const QDateTime &at)
{
    closeCurrentLink(at);
    // An empty stretch that the planner has not seen is noise; one it accepted stays.
    links.removeIf([&](const SessionLink &link) {
        return link.endedAt && !link.syncedAt && focusedDurationOf(link, at) <= 0;
    });
    if (newLink) {
        SessionLink link = *newLink;
        link.startedAt = at;
        links.append(link);
    }
}

void Session::refreshDerived(const QDateTime &asOf)
{
    const QDateTime end = endedAt.value_or(asOf);
    focusedDuration = std::max(0.0, secondsBetween(startedAt, end) - pausedDuration(end));
    lastSeenAt = end;
}

Session Session::recovered() const
{
    Session session = *this;
    if (session.status == SessionStatus::running) {
        session.openPause(session.lastSeenAt);
        session.status = SessionStatus::paused;
    }
    return session;
}

} // namespace stillwick
