/*
 * Builds a snapshot of what one place shows from the hub's sessions, modes and planner data, and
 * passes the user's actions back to the hub. No copy of the snapshot is kept: changed() carries no
 * data, so a listener calls state() again. state() follows either the idle path, with
 * plannerRows(), or the active path, with the ring, and leaves the other path's fields at their
 * defaults. The hub is held by reference and must outlive this object.
 */
#include "SessionPanelModel.h"

#include "planner/VerdaleAuth.h"
#include "platform/Defaults.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"
#include "views/common/MainWindowScreen.h"
#include "views/common/SessionFigures.h"

namespace stillwick {
namespace {

const QString sessionNoun = QStringLiteral("session");
const QString distractionNoun = QStringLiteral("distraction");
const QString todaySuffix = QStringLiteral(" today");
const QString completedTodaySuffix = QStringLiteral(" completed today");
const QString dot = QStringLiteral(" \u00b7 ");
const QString minutesUnit = QStringLiteral("m");

// Caps the rows plannerRows() builds: with five tasks today the popover gets tasks 0 to 2 and the
// timer screen 0 to 3.
int plannerRowLimit(SessionPanelModel::Place place)
{
    return place == SessionPanelModel::Place::popover ? 3 : 4;
}

} // namespace

SessionPanelModel::SessionPanelModel(Place place, AppModel &hub, QObject *parent)
    : QObject(parent), m_place(place), m_hub(hub)
{
    SessionManager &sessions = hub.sessions();
    // A value newly read by state() needs its signal joined here too, or the screen keeps the old
    // one. Both places join the same set, so changed() can also come when a place's own state is
    // the same as before.
    connect(&sessions, &SessionManager::currentSessionChanged, this, &SessionPanelModel::changed);
    connect(&sessions, &SessionManager::nowChanged, this, &SessionPanelModel::changed);
    connect(&sessions, &SessionManager::pausedBySleepChanged, this, &SessionPanelModel::changed);
    connect(&sessions, &SessionManager::archiveChanged, this, &SessionPanelModel::changed);
    connect(&sessions, &SessionManager::lastSaveErrorChanged, this, &SessionPanelModel::changed);
    connect(&hub, &AppModel::settingsSaveErrorChanged, this, &SessionPanelModel::changed);
    connect(&hub.modes(), &ModeStore::modesChanged, this, &SessionPanelModel::changed);
    connect(&hub.preferences(), &PreferencesStore::timeZoneChanged, this, &SessionPanelModel::changed);
    connect(&hub.preferences(), &PreferencesStore::verdaleRoutingChanged, this, &SessionPanelModel::changed);
    connect(&hub.verdaleAuth(), &VerdaleAuth::signedInChanged, this, &SessionPanelModel::changed);
    connect(&hub, &AppModel::verdaleTasksChanged, this, &SessionPanelModel::changed);
    connect(&hub, &AppModel::verdaleWeekFocusChanged, this, &SessionPanelModel::changed);
}

QString SessionPanelModel::todayLine(Place place, qsizetype completedToday)
{
    return SessionFigures::counted(completedToday, sessionNoun) +
           (place == Place::popover ? todaySuffix : completedTodaySuffix);
}

QString SessionPanelModel::distractionsText(qsizetype count)
{
    return SessionFigures::counted(count, distractionNoun);
}

QString SessionPanelModel::routeSubtitle(const QString &modeName, int minutes)
{
    return modeName + dot + QString::number(minutes) + minutesUnit;
}

SessionPanelModel::State SessionPanelModel::state() const
{
    State state;
    const SessionManager &sessions = m_hub.sessions();
    // Set before the idle return, so the warning is there with or without a session.
    if (m_place == Place::popover)
        state.saveWarning = SessionFigures::saveWarning(sessions.lastSaveError(), m_hub.settingsSaveError());
    const std::optional<Session> &session = sessions.currentSession();
    if (!session) {
        state.todayLine = todayLine(m_place, sessions.sessionsCompletedToday().size());
        state.plannerRows = plannerRows();
        return state;
    }
    // Read once, so that the progress, the countdown and the focused line describe the same
    // moment.
    const QDateTime now = sessions.now();
    const ModeTint tint = SessionFigures::tint(*session, m_hub.modes());
    state.isActive = true;
    state.ring.progress = SessionFigures::progress(*session, now);
    state.ring.countdown = TimeFormatting::countdown(SessionFigures::remaining(*session, now));
    state.ring.caption = SessionFigures::ringCaption(*session, sessions.pausedBySleep());
    state.ring.tint = tint;
    state.ring.isPaused = session->status == SessionStatus::paused;
    state.ring.diameter = m_place == Place::popover ? popoverRingDiameter : timerScreenRingDiameter;
    state.focusedLine = SessionFigures::focusedLine(*session, now);
    state.isRunning = session->status == SessionStatus::running;
    state.tint = Theme::role(tint);
    // Stays empty at zero, so a session without distractions gets no text for them.
    if (!session->distractions.isEmpty())
        state.distractions = distractionsText(session->distractions.size());
    return state;
}

QList<SessionPanelModel::PlannerRow> SessionPanelModel::plannerRows() const
{
    QList<PlannerRow> rows;
    if (!m_hub.verdaleAuth().isSignedIn())
        return rows;
    const QList<VerdaleTask> tasks = m_hub.verdaleTasksForToday();
    for (qsizetype i = 0; i < tasks.size() && i < plannerRowLimit(m_place); ++i) {
        const VerdaleTask &task = tasks.at(i);
        const VerdaleRouter::Route route = m_hub.route(task);
        // Filled by position, in the order PlannerRow declares its fields. Several neighbours are
        // strings, so a swapped pair would still compile and show the wrong text.
        PlannerRow row{task.id,
                       task.title,
                       routeSubtitle(route.mode.name, route.minutes),
                       route.mode.symbolName,
                       Theme::role(route.mode.tint),
                       {}};
        // The task is routed again for each mode to get its length there: four rows and five modes
        // take 4 + 20 route calls. The popover leaves the list empty and skips the extra calls.
        if (m_place == Place::timerScreen) {
            for (const FocusMode &mode : m_hub.modes().modes()) {
                const VerdaleRouter::Route in = m_hub.route(task, mode);
                row.modes.append({mode.id, mode.symbolName, routeSubtitle(mode.name, in.minutes)});
            }
        }
        rows.append(row);
    }
    return rows;
}

void SessionPanelModel::shown()
{
    if (m_place == Place::popover && m_hub.verdaleAuth().isSignedIn())
        m_hub.refreshVerdale(false);
}

void SessionPanelModel::start(const FocusMode &mode, double seconds)
{
    m_hub.startSession(mode, seconds);
}

void SessionPanelModel::pause()
{
    m_hub.sessions().pause(PauseReason::user);
}

void SessionPanelModel::resume()
{
    m_hub.sessions().resume();
}

void SessionPanelModel::end()
{
    m_hub.cancelAutoStart();
    m_hub.sessions().end(true);
}

void SessionPanelModel::startPlannerTask(const QString &taskID, const std::optional<QUuid> &modeID)
{
    // The row brings only an id, so the task is looked up in the hub's present list; if it has
    // gone, nothing starts.
    for (const VerdaleTask &task : m_hub.verdaleTasks()) {
        if (task.id != taskID)
            continue;
        std::optional<FocusMode> mode;
        if (modeID) {
            // A chosen mode that is no longer in the store starts nothing. Going on with an empty
            // mode would start the task by the routing rules, not in the mode picked.
            mode = m_hub.modes().mode(*modeID);
            if (!mode)
                return;
        }
        m_hub.startOnVerdale(task, mode);
        return;
    }
}

void SessionPanelModel::showPlannerModes()
{
    // Stored before the window is brought forward, so the screen is already chosen when the
    // callback runs.
    m_hub.platform().defaults->set(QString::fromLatin1(MainWindowScreen::key),
                                   MainWindowScreen::rawValue(MainWindowScreen::Screen::settings));
    showMainWindow();
}

void SessionPanelModel::showMainWindow()
{
    // Calling an empty std::function throws, so an unset callback is skipped.
    if (onShowMainWindow)
        onShowMainWindow();
}

void SessionPanelModel::quit()
{
    if (onQuit)
        onQuit();
}

} // namespace stillwick
