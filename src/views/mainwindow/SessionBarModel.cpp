/*
 * Turns the current session, the session clock and the save errors into one State that a view can
 * show as it is. Signals from the session manager, the hub and the mode store all lead to
 * update(), which builds a fresh State through the static state() and emits changed() only when it
 * differs from the last one. The commands run the other way, into the session manager, and touch
 * no field here: the bar follows when the signals come back.
 */
#include "SessionBarModel.h"

#include "sessions/ModeStore.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"
#include "views/common/SessionFigures.h"

namespace stillwick {

SessionBarModel::SessionBarModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    connect(&hub.sessions(), &SessionManager::currentSessionChanged, this, &SessionBarModel::update);
    connect(&hub.sessions(), &SessionManager::nowChanged, this, &SessionBarModel::update);
    connect(&hub.sessions(), &SessionManager::lastSaveErrorChanged, this, &SessionBarModel::update);
    connect(&hub, &AppModel::settingsSaveErrorChanged, this, &SessionBarModel::update);
    connect(&hub.modes(), &ModeStore::modesChanged, this, &SessionBarModel::update);
    // Nobody can be connected to changed() yet, so a view has to read state() once by itself.
    update();
}

SessionBarModel::State SessionBarModel::state(const std::optional<Session> &session, const QDateTime &now,
                                              ColorRole tint, const std::optional<Error> &saveError,
                                              const std::optional<Error> &settingsSaveError)
{
    State state;
    state.saveWarning = SessionFigures::saveWarning(saveError, settingsSaveError);
    state.isVisible = state.saveWarning.has_value();
    // The session fields keep their defaults here, so clock ticks without a session compare equal
    // in update() and emit nothing.
    if (!session)
        return state;
    state.isVisible = true;
    state.hasSession = true;
    state.isRunning = session->status == SessionStatus::running;
    state.symbolName = session->status == SessionStatus::paused ? QStringLiteral("pause.circle.fill")
                                                                : QStringLiteral("timer");
    state.tint = tint;
    state.name = session->shownName();
    state.countdown = TimeFormatting::countdown(SessionFigures::remaining(*session, now));
    if (const std::optional<SessionLink> link = session->currentLink())
        state.linkText = QStringLiteral("· ") + link->title;
    return state;
}

void SessionBarModel::pause()
{
    m_hub.sessions().pause(PauseReason::user);
}

void SessionBarModel::resume()
{
    m_hub.sessions().resume();
}

void SessionBarModel::end()
{
    // Comes first, so that the auto-start is cancelled before anything that ending the session
    // sets off.
    m_hub.cancelAutoStart();
    m_hub.sessions().end(true);
}

void SessionBarModel::update()
{
    const std::optional<Session> &session = m_hub.sessions().currentSession();
    const ColorRole tint =
        session ? Theme::role(SessionFigures::tint(*session, m_hub.modes())) : ColorRole::accent;
    const State next = state(session, m_hub.sessions().now(), tint, m_hub.sessions().lastSaveError(),
                             m_hub.settingsSaveError());
    if (next == m_state)
        return;
    // Stored before the signal, because listeners read state() from their handler.
    m_state = next;
    Q_EMIT changed();
}

} // namespace stillwick
