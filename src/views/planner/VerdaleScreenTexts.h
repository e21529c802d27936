#pragma once

#include "planner/VerdaleLiveSession.h"
#include "planner/VerdaleRouter.h"
#include "planner/VerdaleTask.h"
#include "sessions/Session.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace stillwick::VerdaleScreenTexts {

// The sign-in button's title and whether it may start a sign-in (Return in the password field
// follows the same rule).
QString signInTitle(bool isSigningIn);
bool canSignIn(const QString &email, const QString &password, bool isSigningIn);

// What waits, what this week holds, or when the planner last took our rows. The clock is shown
// in the preferred time zone, as every other planner time.
QString syncLine(int pendingCount, qint64 weekFocusSeconds, const std::optional<QDateTime> &lastSyncedAt,
                 const QTimeZone &zone, const QLocale &locale = QLocale());

QString accountNotice(const QString &email);
// Where the sign-in is kept; once the keyring has failed to keep it (the account service's
// words), what happens instead.
QString keyringNote(const QString &keyringProblem);
// The notice for the planner's web timer; none for a record from another device.
std::optional<QString> webTimerNotice(const std::optional<VerdaleLiveSession> &live);

// "Today · Tuesday" in the preferred time zone.
QString todayHeader(const QDateTime &now, const QTimeZone &zone, const QLocale &locale = QLocale());
QString earlierLabel(int count);

// "MON · 50m planned · 20m done · high priority"; none when there is nothing to say.
std::optional<QString> subtitle(const VerdaleTask &task, int todayIndex, double spentSeconds);

// The start control: "Start · Study 25m", "Switch" or "Running", and its symbol.
QString startTitle(const VerdaleRouter::Action &action);
QString startSymbol(const VerdaleRouter::Action &action);
// "Study · 25m" in the task menu.
QString modeItemLabel(const QString &modeName, int minutes);

// The note under a task that would only move the link of a session running in another mode.
struct MismatchNote {
    QString text;   // "Running Work · this one is Study"
    QString button; // "Restart in Study"
    bool operator==(const MismatchNote &) const = default;
};
std::optional<MismatchNote> mismatchNote(const VerdaleRouter::Action &action,
                                         const std::optional<Session> &current);

// The double-start confirmation's button: "Start Essay anyway", or "Start here anyway".
QString confirmStartTitle(const std::optional<QString> &title);

} // namespace stillwick::VerdaleScreenTexts
