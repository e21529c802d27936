/*
 * Turns the hub's blocking state into what the strip shows, keeping no copy: state() asks the hub
 * afresh on each call. Signals from the hub, the sessions and the modes are merged into one
 * changed, which tells a view to read the state again.
 */
#include "BlockingStripModel.h"

#include "blocking/DistractionMonitor.h"
#include "sessions/ModeStore.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"

namespace stillwick {
namespace {

const QString pausedPrefix = QStringLiteral("Blocking paused \u00b7 ");

} // namespace

BlockingStripModel::BlockingStripModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    connect(&hub, &AppModel::blockingPausedUntilChanged, this, &BlockingStripModel::changed);
    connect(&hub.sessions(), &SessionManager::currentSessionChanged, this, &BlockingStripModel::changed);
    // Moves the countdown on: the remaining time is computed from now(), so without this signal
    // the text would stand still.
    connect(&hub.sessions(), &SessionManager::nowChanged, this, &BlockingStripModel::changed);
    connect(&hub.sessions(), &SessionManager::activeModeChanged, this, &BlockingStripModel::changed);
    connect(&hub.modes(), &ModeStore::modesChanged, this, &BlockingStripModel::changed);
}

QString BlockingStripModel::pausedText(double remainingSeconds)
{
    return pausedPrefix + TimeFormatting::countdown(remainingSeconds);
}

BlockingStripModel::State BlockingStripModel::state() const
{
    State state;
    state.isVisible = m_hub.isBlockingActive();
    if (!state.isVisible)
        return state;
    // No remaining time means no pause is running, and pausedText stays empty.
    if (const std::optional<double> remaining = m_hub.blockingPauseRemaining(m_hub.sessions().now()))
        state.pausedText = pausedText(*remaining);
    return state;
}

void BlockingStripModel::pauseBlocking()
{
    m_hub.pauseBlocking(pauseMinutes);
}

void BlockingStripModel::resumeBlocking()
{
    m_hub.setBlockingPausedUntil(std::nullopt);
    m_hub.distraction().setBlockingPausedUntil(std::nullopt);
}

} // namespace stillwick
