/*
 * Feeds the history screen from the session manager along two paths: the details of the current
 * session, refreshed on every tick, and the list with its count, refreshed when the archive
 * changes. Each path updates the shared list model directly, then copies the state, replaces its
 * own part and hands the copy to publish(). The list sends its own row signals, so changed()
 * speaks for the state alone.
 */
#include "HistoryModel.h"

#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"
#include "views/common/SessionFigures.h"

namespace stillwick {
namespace {

const auto kCurrent = QStringLiteral("Current");
const auto kNoSession = QStringLiteral("No session running");
const auto kHistory = QStringLiteral("History (%1)");
const auto kType = QStringLiteral("Type");
const auto kStatus = QStringLiteral("Status");
const auto kStarted = QStringLiteral("Started");
const auto kPlanned = QStringLiteral("Planned");
const auto kFocused = QStringLiteral("Focused");
const auto kPaused = QStringLiteral("Paused");
const auto kRemaining = QStringLiteral("Remaining");
const auto kDistractions = QStringLiteral("Distractions");

} // namespace

QString HistoryModel::currentHeading()
{
    return kCurrent;
}
QString HistoryModel::noSession()
{
    return kNoSession;
}
QString HistoryModel::header(qsizetype count)
{
    return kHistory.arg(count);
}

// Gives the same eight lines in the same order for any session. Focused, paused and remaining time
// are all taken at the one instant passed in, so they agree with each other.
QList<HistoryModel::Detail> HistoryModel::details(const Session &session, const QDateTime &now,
                                                  const QTimeZone &zone)
{
    return {
        {kType, title(session.type)},
        {kStatus, toString(session.status)},
        {kStarted, TimeFormatting::dayAndClock(session.startedAt, zone)},
        {kPlanned, TimeFormatting::compact(session.plannedDuration)},
        // Counted live: the stored focused time is brought up to date only when the engine saves.
        {kFocused, TimeFormatting::compact(SessionFigures::focused(session, now))},
        {kPaused, TimeFormatting::compact(session.pausedDuration(now))},
        {kRemaining, TimeFormatting::countdown(SessionFigures::remaining(session, now))},
        {kDistractions, QString::number(session.distractions.size())},
    };
}

HistoryModel::HistoryModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub), m_list(hub.modes())
{
    SessionManager &sessions = hub.sessions();
    connect(&sessions, &SessionManager::currentSessionChanged, this, &HistoryModel::refreshCurrent);
    connect(&sessions, &SessionManager::nowChanged, this, &HistoryModel::refreshCurrent);
    connect(&sessions, &SessionManager::archiveChanged, this, &HistoryModel::refreshList);
    // Both parts write start times in the chosen zone, so both have to be worked out again.
    connect(&hub.preferences(), &PreferencesStore::timeZoneChanged, this, [this] {
        refreshCurrent();
        refreshList();
    });
    connect(&hub.modes(), &ModeStore::modesChanged, &m_list, &HistoryListModel::modesChanged);
    // Set before the refreshes, which start from a copy of m_state and so carry the path along.
    m_state.storePath = hub.storeURL();
    refreshList();
    refreshCurrent();
}

void HistoryModel::refreshCurrent()
{
    State next = m_state;
    const std::optional<Session> &current = m_hub.sessions().currentSession();
    // Called without a session too, so that the row that was live returns to its stored values.
    m_list.setCurrent(current, m_hub.sessions().now());
    next.current =
        current ? details(*current, m_hub.sessions().now(), m_hub.preferences().timeZone()) : QList<Detail>();
    publish(std::move(next));
}

void HistoryModel::refreshList()
{
    const SessionArchive &archive = m_hub.sessions().archive();
    m_list.setArchive(archive, m_hub.preferences().timeZone());
    State next = m_state;
    // The count covers the whole archive: 12 sessions give "History (12)".
    next.header = header(archive.sessions.size());
    publish(std::move(next));
}

// The one place where the refreshes replace m_state. A tick that leaves every text as it was ends
// here, without a signal.
void HistoryModel::publish(State next)
{
    if (next == m_state)
        return;
    // Stored before the signal, so a receiver that reads the state back gets the new one.
    m_state = std::move(next);
    Q_EMIT changed();
}

} // namespace stillwick
