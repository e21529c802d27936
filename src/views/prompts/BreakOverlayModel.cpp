/*
 * Turns the hub's current session, modes and loop into one plain state for the break overlay, and
 * tells listeners when that state differs from the last one. Signals from the sessions, modes,
 * cycle and preferences all lead to refresh(), which rebuilds the state from scratch through
 * state() and compares it with the cached copy. changed() carries no data, so a listener calls
 * state() for itself. The two actions pass straight to the hub and leave the cached state alone.
 */
#include "BreakOverlayModel.h"

#include "sessions/CycleCoordinator.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"
#include "views/common/SessionFigures.h"

namespace stillwick {
namespace {

const QString pausedSuffix = QStringLiteral(" paused");
const QString pausedCaption = QStringLiteral("Paused");
const QString leftCaption = QStringLiteral("left");
const QString thenPrefix = QStringLiteral("Then: ");
const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

namespace BreakOverlay {

QString title(const Session &session)
{
    return session.shownName() + (session.status == SessionStatus::paused ? pausedSuffix : QString());
}

QString ringCaption(const Session &session)
{
    return session.status == SessionStatus::paused ? pausedCaption : leftCaption;
}

std::optional<QString> nextStep(const std::optional<CycleStep> &upcoming, const CycleSettings &settings,
                                bool loopStopped)
{
    // Tested first because the step is dereferenced below. With a step titled Focus of 1500
    // seconds the result is "Then: Focus · 25m".
    if (!upcoming || !settings.isEnabled || loopStopped)
        return std::nullopt;
    return thenPrefix + upcoming->title() + separator + TimeFormatting::compact(upcoming->seconds);
}

} // namespace BreakOverlay

BreakOverlayModel::BreakOverlayModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    SessionManager &sessions = hub.sessions();
    connect(&sessions, &SessionManager::currentSessionChanged, this, &BreakOverlayModel::refresh);
    connect(&sessions, &SessionManager::nowChanged, this, &BreakOverlayModel::refresh);
    connect(&hub.modes(), &ModeStore::modesChanged, this, &BreakOverlayModel::refresh);
    connect(&hub.cycle(), &CycleCoordinator::upcomingStepChanged, this, &BreakOverlayModel::refresh);
    connect(&hub.cycle(), &CycleCoordinator::isStoppedChanged, this, &BreakOverlayModel::refresh);
    connect(&hub.preferences(), &PreferencesStore::cycleChanged, this, &BreakOverlayModel::refresh);
    // The baseline for the first refresh(): a signal that alters nothing shown then stays silent.
    m_state = state();
}

BreakOverlayModel::State BreakOverlayModel::state() const
{
    State s;
    const std::optional<Session> &session = m_hub.sessions().currentSession();
    // The default state, so two refreshes without a break compare equal and a ticking focus
    // session emits nothing.
    if (!session || session->effectiveKind() != ModeKind::rest)
        return s;
    // Read once, so that the ring's progress and its countdown describe the same moment.
    const QDateTime now = m_hub.sessions().now();
    const ModeStore &modes = m_hub.modes();
    const bool paused = session->status == SessionStatus::paused;
    s.showsContent = true;
    s.symbol = modes.mode(session->modeID, ModeKind::rest).symbolName;
    const ModeTint tint = SessionFigures::tint(*session, modes);
    s.tint = Theme::role(tint);
    s.title = BreakOverlay::title(*session);
    s.ring.progress = SessionFigures::progress(*session, now);
    s.ring.countdown = TimeFormatting::countdown(SessionFigures::remaining(*session, now));
    s.ring.caption = BreakOverlay::ringCaption(*session);
    s.ring.tint = tint;
    s.ring.isPaused = paused;
    s.ring.diameter = ringDiameter;
    const CycleCoordinator &cycle = m_hub.cycle();
    if (const std::optional<QString> next =
            BreakOverlay::nextStep(cycle.upcomingStep(), cycle.settings(), cycle.isStopped())) {
        s.showsNextStep = true;
        s.nextStep = *next;
    }
    s.showsResume = paused;
    return s;
}

void BreakOverlayModel::resume()
{
    m_hub.sessions().resume();
}

void BreakOverlayModel::skipBreak()
{
    m_hub.skipBreak();
}

void BreakOverlayModel::refresh()
{
    State next = state();
    if (next == m_state)
        return;
    // Stored before the signal goes out, so a refresh() set off by a listener compares with the
    // new state.
    m_state = std::move(next);
    Q_EMIT changed();
}

} // namespace stillwick
