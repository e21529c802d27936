#pragma once

#include "sessions/FocusMode.h"
#include "sessions/Session.h"
#include "shell/OverlayRoute.h"
#include "views/common/Theme.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

class AppModel;

// What the wake prompt derives from the session sleep paused, if any. Pure.
namespace WakePrompt {

// The session to offer for resumption: the current session when it is the one the route names
// and it is paused; none otherwise.
std::optional<Session> pausedSession(const std::optional<QUuid> &pausedSessionID,
                                     const std::optional<Session> &current);
// Seconds left of the paused session's planned length at `now`; never negative.
double remaining(const Session &paused, const QDateTime &now);
// "Work session paused with 12:30 left" (the session's type, never its mode), or "Pick what
// this stretch of time is for" without a paused session.
QString subtitle(const std::optional<Session> &paused, const QDateTime &now);
// "Resume Deep work · 12:30": the mode's name, else the type's.
QString resumeLabel(const Session &paused, const QDateTime &now);
// Green for a paused break, the accent otherwise.
ColorRole tint(const std::optional<Session> &paused);

} // namespace WakePrompt

// The prompt after the computer wakes: it greets the user, offers the paused session back
// ("Resume", "End it"), a new start from the chooser, or "Skip". Every answer goes to the hub,
// which withdraws the prompt and carries the answer out.
class WakePromptModel : public QObject {
    Q_OBJECT
public:
    struct State {
        QString subtitle;
        // "Resume", "End it", the divider and "or start something new".
        bool showsPausedControls = false;
        QString resumeLabel;
        ColorRole resumeTint = ColorRole::accent;
        // The chooser comes up on the paused session's mode.
        std::optional<QUuid> initialModeID;

        bool operator==(const State &) const = default;
    };

    WakePromptModel(AppModel &hub, std::optional<QUuid> pausedSessionID, QObject *parent = nullptr);

    AppModel &hub() const { return m_hub; }
    const std::optional<QUuid> &pausedSessionID() const { return m_pausedSessionID; }
    State state() const;

    void choose(const WakeChoice &choice);
    void resume() { choose(WakeChoice::resume()); }
    void endPaused() { choose(WakeChoice::endPaused()); }
    void start(const FocusMode &mode, double seconds) { choose(WakeChoice::start(mode, seconds)); }
    void skip() { choose(WakeChoice::skip()); }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    AppModel &m_hub;
    std::optional<QUuid> m_pausedSessionID;
    State m_state;
};

} // namespace stillwick
