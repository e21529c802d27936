#include "WakePromptModel.h"

#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"
#include "views/common/SessionFigures.h"

namespace stillwick {
namespace {

const QString pausedWith = QStringLiteral(" session paused with ");
const QString leftSuffix = QStringLiteral(" left");
const QString nothingPaused = QStringLiteral("Pick what this stretch of time is for");
const QString resumePrefix = QStringLiteral("Resume ");
const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

namespace WakePrompt {

std::optional<Session> pausedSession(const std::optional<QUuid> &pausedSessionID,
                                     const std::optional<Session> &current)
{
    if (!pausedSessionID || !current || current->id != *pausedSessionID ||
        current->status != SessionStatus::paused)
        return std::nullopt;
    return current;
}

double remaining(const Session &paused, const QDateTime &now)
{
    return SessionFigures::remaining(paused, now);
}

QString subtitle(const std::optional<Session> &paused, const QDateTime &now)
{
    if (!paused)
        return nothingPaused;
    return title(paused->type) + pausedWith + TimeFormatting::countdown(remaining(*paused, now)) + leftSuffix;
}

QString resumeLabel(const Session &paused, const QDateTime &now)
{
    return resumePrefix + paused.shownName() + separator + TimeFormatting::countdown(remaining(paused, now));
}

ColorRole tint(const std::optional<Session> &paused)
{
    return paused && paused->effectiveKind() == ModeKind::rest ? ColorRole::green : ColorRole::accent;
}

} // namespace WakePrompt

WakePromptModel::WakePromptModel(AppModel &hub, std::optional<QUuid> pausedSessionID, QObject *parent)
    : QObject(parent), m_hub(hub), m_pausedSessionID(std::move(pausedSessionID))
{
    connect(&hub.sessions(), &SessionManager::currentSessionChanged, this, &WakePromptModel::refresh);
    connect(&hub.sessions(), &SessionManager::nowChanged, this, &WakePromptModel::refresh);
    m_state = state();
}

WakePromptModel::State WakePromptModel::state() const
{
    const std::optional<Session> paused =
        WakePrompt::pausedSession(m_pausedSessionID, m_hub.sessions().currentSession());
    const QDateTime now = m_hub.sessions().now();
    State s;
    s.subtitle = WakePrompt::subtitle(paused, now);
    if (paused) {
        s.showsPausedControls = true;
        s.resumeLabel = WakePrompt::resumeLabel(*paused, now);
        s.initialModeID = paused->modeID;
    }
    s.resumeTint = WakePrompt::tint(paused);
    return s;
}

void WakePromptModel::choose(const WakeChoice &choice)
{
    m_hub.handleWakeChoice(choice);
}

void WakePromptModel::refresh()
{
    State next = state();
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

} // namespace stillwick
