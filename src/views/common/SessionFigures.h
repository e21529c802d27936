#pragma once

#include "platform/Result.h"
#include "sessions/ModeTint.h"
#include "sessions/Session.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace stillwick {

class ModeStore;

// What the session views derive from a session and the session clock's reading. Pure: the
// caller passes the clock's `now` (SessionManager::now()), so a view redraws on every tick.
namespace SessionFigures {

// The fraction of the planned length actively spent, at the session's end or at `now`; never
// negative, not clamped above 1. 0 for a session planned for no time.
double progress(const Session &session, const QDateTime &now);
// The colour of a session: its mode's tint, looked up afresh so that recolouring a mode
// recolours its sessions; a deleted mode falls back to the first mode of the same kind.
ModeTint tint(const Session &session, const ModeStore &modes);
// The time left, in seconds: the planned end moved by the pauses, less `now`; never negative.
// It stands still while the session is paused.
double remaining(const Session &session, const QDateTime &now);
// The focused time, in seconds, at the session's end or at `now`; never negative.
double focused(const Session &session, const QDateTime &now);
// The ring's caption: "Paused", "Paused · sleep" after a sleep, else the session's name.
QString ringCaption(const Session &session, bool pausedBySleep);
// "12m of 25m focused".
QString focusedLine(const Session &session, const QDateTime &now);
// A count and its noun, with "s" unless the count is exactly 1: "1 distraction", "0 sessions".
QString counted(qint64 count, const QString &noun);
// What the session views say while the history cannot be saved, with the reason the save
// gave last (what follows its last ": "): "Couldn't save your history — no space left on
// device. Stillwick keeps trying."
QString saveWarning(const Error &error);
// The same for the history and the settings: a sentence for each that cannot be saved, or one
// for both when they fail for the same reason ("Couldn't save your history and settings — no
// space left on device. Stillwick keeps trying."); none while both save.
std::optional<QString> saveWarning(const std::optional<Error> &historyError,
                                   const std::optional<Error> &settingsError);

} // namespace SessionFigures
} // namespace stillwick
