/*
 * Turns planner state into the finished strings and symbol names that the Verdale screen shows.
 * The functions keep no state of their own: they test their arguments, then join the matching
 * parts with the fixed pieces in the anonymous namespace. Where there may be nothing to say, the
 * result is an empty optional, so the caller can leave the line out altogether. Clock times and
 * weekdays are moved into the given time zone before the locale words them, while the fixed pieces
 * stay English whatever the locale.
 */
#include "VerdaleScreenTexts.h"

#include "planner/VerdaleWeek.h"
#include "sessions/TimeFormatting.h"

#include <QStringList>
#include <cmath>

namespace stillwick::VerdaleScreenTexts {
namespace {

const QString signInText = QStringLiteral("Sign in");
const QString signingInText = QStringLiteral("Signing in…");
// The joining pieces carry their own spaces, so trimming one would run two words together.
const QString sessionText = QStringLiteral(" session");
const QString waitingText = QStringLiteral(" waiting to sync");
const QString focusedThisWeekText = QStringLiteral(" focused this week, in Verdale");
const QString syncedText = QStringLiteral("Synced ");
const QString nothingToSyncText = QStringLiteral("Nothing to sync");
const QString keyringNoteText =
    QStringLiteral("Only the refresh token is kept, in the keyring. Nothing is stored in plain text.");
const QString accountNoticeText =
    QStringLiteral("That link came from a different Verdale account. This computer is signed in as ");
const QString pausedTimerText = QStringLiteral("Verdale has a paused timer on ");
const QString timingText = QStringLiteral("Verdale is timing ");
const QString aFocusSessionText = QStringLiteral("a focus session");
const QString inYourBrowserText = QStringLiteral(" in your browser.");
const QString todayText = QStringLiteral("Today · ");
const QString earlierText = QStringLiteral("Earlier this week (");
const QString plannedText = QStringLiteral("m planned");
const QString doneText = QStringLiteral("m done");
const QString highPriorityText = QStringLiteral("high priority");
const QString separator = QStringLiteral(" · ");
const QString startText = QStringLiteral("Start · ");
const QString switchText = QStringLiteral("Switch");
const QString runningText = QStringLiteral("Running");
const QString runningNoteText = QStringLiteral("Running ");
const QString thisOneIsText = QStringLiteral(" · this one is ");
const QString restartInText = QStringLiteral("Restart in ");
const QString startConfirmText = QStringLiteral("Start ");
const QString anywayText = QStringLiteral(" anyway");
const QString hereText = QStringLiteral("here");

} // namespace

QString signInTitle(bool isSigningIn)
{
    return isSigningIn ? signingInText : signInText;
}

// Tests for emptiness alone, so a single space counts as filled in. A sign-in under way blocks a
// second one.
bool canSignIn(const QString &email, const QString &password, bool isSigningIn)
{
    return !isSigningIn && !email.isEmpty() && !password.isEmpty();
}

// The first case that holds wins. With 3 sessions pending the line is "3 sessions waiting to
// sync", even if focus time and a sync time are known; with none pending and 0 seconds of focus it
// falls to the last sync, and without one to the fixed text.
QString syncLine(int pendingCount, qint64 weekFocusSeconds, const std::optional<QDateTime> &lastSyncedAt,
                 const QTimeZone &zone, const QLocale &locale)
{
    if (pendingCount >= 1)
        return QString::number(pendingCount) + sessionText +
               (pendingCount == 1 ? QString() : QStringLiteral("s")) + waitingText;
    if (weekFocusSeconds >= 1)
        return TimeFormatting::compact(double(weekFocusSeconds)) + focusedThisWeekText;
    // The zone is applied before the time is taken, or the clock would read in the stored value's
    // own zone.
    if (lastSyncedAt)
        return syncedText + locale.toString(lastSyncedAt->toTimeZone(zone).time(), QLocale::ShortFormat);
    return nothingToSyncText;
}

QString keyringNote(const QString &keyringProblem)
{
    return keyringProblem.isEmpty() ? keyringNoteText : keyringProblem;
}

QString accountNotice(const QString &email)
{
    return accountNoticeText + email + QLatin1Char('.');
}

// Any state but "paused" is worded as timing. A missing title and an empty one are treated alike.
std::optional<QString> webTimerNotice(const std::optional<VerdaleLiveSession> &live)
{
    if (!live || live->source != QLatin1String("web"))
        return std::nullopt;
    const QString opening = live->state == QLatin1String("paused") ? pausedTimerText : timingText;
    const QString what =
        live->taskTitle && !live->taskTitle->isEmpty() ? *live->taskTitle : aFocusSessionText;
    return opening + what + inYourBrowserText;
}

QString todayHeader(const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    // The zone decides the day: Monday 23:30 UTC is already Tuesday 01:30 in a zone two hours
    // ahead.
    return todayText + locale.toString(now.toTimeZone(zone).date(), QStringLiteral("dddd"));
}

QString earlierLabel(int count)
{
    return earlierText + QString::number(count) + QLatin1Char(')');
}

// Collects the parts that apply, in display order, so the separator never stands at an end or
// doubles.
std::optional<QString> subtitle(const VerdaleTask &task, int todayIndex, double spentSeconds)
{
    QStringList parts;
    if (task.dayIndex != todayIndex)
        parts.append(task.dayID.toUpper());
    if (task.estimateMinutes)
        parts.append(QString::number(*task.estimateMinutes) + plannedText);
    // Whole minutes, cut off rather than rounded: 1259 seconds give 20, and 59 seconds give 0,
    // which leaves the part out.
    const auto spent = qint64(std::trunc(spentSeconds / 60.0));
    if (spent >= 1)
        parts.append(QString::number(spent) + doneText);
    if (task.isHighPriority)
        parts.append(highPriorityText);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(separator);
}

QString startTitle(const VerdaleRouter::Action &action)
{
    using Kind = VerdaleRouter::Action::Kind;
    switch (action.kind) {
    case Kind::start:
    case Kind::endBreakAndStart:
        // The route is read without a test here, so an action of either start kind must carry one.
        return startText + action.route->mode.name + QLatin1Char(' ') +
               QString::number(action.route->minutes) + QLatin1Char('m');
    case Kind::switchLink:
        return switchText;
    // Leaves the switch for the final return. With no default case, a compiler can point out a
    // kind added later.
    case Kind::alreadyRunning:
        break;
    }
    return runningText;
}

QString startSymbol(const VerdaleRouter::Action &action)
{
    using Kind = VerdaleRouter::Action::Kind;
    switch (action.kind) {
    case Kind::start:
    case Kind::endBreakAndStart:
        return QStringLiteral("play.fill");
    case Kind::switchLink:
        return QStringLiteral("arrow.left.arrow.right");
    case Kind::alreadyRunning:
        break;
    }
    return QStringLiteral("waveform");
}

QString modeItemLabel(const QString &modeName, int minutes)
{
    return modeName + separator + QString::number(minutes) + QLatin1Char('m');
}

// Needs a link switch, a route and a current session; without any one of them there is no note.
std::optional<MismatchNote> mismatchNote(const VerdaleRouter::Action &action,
                                         const std::optional<Session> &current)
{
    if (action.kind != VerdaleRouter::Action::Kind::switchLink || !action.route || !current)
        return std::nullopt;
    const FocusMode &routed = action.route->mode;
    // Modes are compared by id, so two modes that share a name still count as different.
    if (current->modeID == std::optional<QUuid>(routed.id))
        return std::nullopt;
    return MismatchNote{runningNoteText + current->shownName() + thisOneIsText + routed.name,
                        restartInText + routed.name};
}

QString confirmStartTitle(const std::optional<QString> &title)
{
    return startConfirmText + title.value_or(hereText) + anywayText;
}

} // namespace stillwick::VerdaleScreenTexts
