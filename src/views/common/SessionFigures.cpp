/*
 * Works out the numbers and sentences that views show for a session, from the session and the time
 * passed in, and keeps no state between calls. The timing functions take pauses out of the time
 * since the start. Both saveWarning() forms cut an error down to its last reason with reasonOf()
 * and put it into a sentence with sentence().
 */
#include "SessionFigures.h"

#include "sessions/ModeStore.h"
#include "sessions/TimeFormatting.h"

namespace stillwick::SessionFigures {
namespace {

// %1 takes what could not be saved, %2 the reason.
const QString saveFailed = QStringLiteral("Couldn't save your %1 \u2014 %2. Stillwick keeps trying.");
const QString saveFailedNoReason = QStringLiteral("Couldn't save your %1. Stillwick keeps trying.");
const QString history = QStringLiteral("history");
const QString settings = QStringLiteral("settings");
const QString historyAndSettings = QStringLiteral("history and settings");
const QString reasonSeparator = QStringLiteral(": ");

// The reason an error gave last (what follows its last ": "), as it reads inside a sentence.
QString reasonOf(const Error &error)
{
    // The steps and paths before it are for the log and the diagnostics.
    QString reason = error.message.section(reasonSeparator, -1).trimmed();
    // A message that ends in the separator leaves nothing after it, so the whole message stands
    // in.
    if (reason.isEmpty())
        reason = error.message.trimmed();
    // The sentence brings its own full stop.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    // "No space left on device" reads on inside the sentence; "I/O" keeps its capital.
    if (reason.size() > 1 && reason[1].isLower())
        reason[0] = reason[0].toLower();
    // "Write failed: No space left on device." comes out as "no space left on device"; a reason of
    // nothing but dots comes out empty.
    return reason;
}

QString sentence(const QString &what, const QString &reason)
{
    // Both values go in with one arg() call, so a "%1" inside the reason is left as it is.
    return reason.isEmpty() ? saveFailedNoReason.arg(what) : saveFailed.arg(what, reason);
}

} // namespace

double progress(const Session &session, const QDateTime &now)
{
    // A negative length gives 0 as well, so the division below has a positive divisor.
    if (!(session.plannedDuration > 0))
        return 0;
    // Once the session has ended, its progress no longer depends on `now`.
    const QDateTime reference = session.endedAt.value_or(now);
    // Planned for 1500 s, begun 600 s ago and paused for 150 s of them: 450 / 1500 = 0.3.
    const double elapsed = secondsBetween(session.startedAt, reference) - session.pausedDuration(reference);
    return qMax(elapsed, 0.0) / session.plannedDuration;
}

ModeTint tint(const Session &session, const ModeStore &modes)
{
    return modes.mode(session.modeID, session.effectiveKind()).tint;
}

double remaining(const Session &session, const QDateTime &now)
{
    // With 1500 s planned and 150 s paused the end lies 1650 s after the start; 600 s in, 1050 s
    // remain. Unlike progress(), this does not look at endedAt.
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
    // The plural only appends an "s", so the noun has to be one that takes it.
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString saveWarning(const Error &error)
{
    return sentence(history, reasonOf(error));
}

std::optional<QString> saveWarning(const std::optional<Error> &historyError,
                                   const std::optional<Error> &settingsError)
{
    if (historyError && settingsError) {
        const QString historyReason = reasonOf(*historyError);
        const QString settingsReason = reasonOf(*settingsError);
        // The reasons are compared as shown, so errors that differ only in the steps before them
        // share one sentence.
        if (historyReason == settingsReason)
            return sentence(historyAndSettings, historyReason);
        return sentence(history, historyReason) + QLatin1Char('\n') + sentence(settings, settingsReason);
    }
    if (historyError)
        return sentence(history, reasonOf(*historyError));
    if (settingsError)
        return sentence(settings, reasonOf(*settingsError));
    return std::nullopt;
}

} // namespace stillwick::SessionFigures
