#include "SessionFigures.h"

#include "sessions/ModeStore.h"
#include "sessions/TimeFormatting.h"

namespace stillwick::SessionFigures {

double progress(const Session &session, const QDateTime &now)
{
    if (!(session.plannedDuration > 0))
        return 0;
    const QDateTime reference = session.endedAt.value_or(now);
    const double elapsed = secondsBetween(session.startedAt, reference) - session.pausedDuration(reference);
    return qMax(elapsed, 0.0) / session.plannedDuration;
}

ModeTint tint(const Session &session, const ModeStore &modes)
{
    return modes.mode(session.modeID, session.effectiveKind()).tint;
}

double remaining(const Session &session, const QDateTime &now)
{
    const double end = session.plannedDuration + session.pausedDuration(now);
    return qMax(0.0, end - secondsBetween(session.startedAt, now));
}

double focused(const Session &session, const QDateTime &now)
{
    return session.liveFocusedDuration(now);
}

QString ringCaption(const Session &session, bool pausedBySleep)
{
    if (session.status == SessionStatus::paused)
        return pausedBySleep ? QStringLiteral("Paused \u00b7 sleep") : QStringLiteral("Paused");
    return session.shownName();
}

QString focusedLine(const Session &session, const QDateTime &now)
{
    return TimeFormatting::compact(focused(session, now)) + QStringLiteral(" of ") +
           TimeFormatting::compact(session.plannedDuration) + QStringLiteral(" focused");
}

QString counted(qint64 count, const QString &noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace stillwick::SessionFigures
