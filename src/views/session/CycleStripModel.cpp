/*
 * Reads the loop's coordinator into the dots and next step of the strip. Nothing is cached: the
 * four connected signals are merged into changed, and state() then reads everything anew.
 */
#include "CycleStripModel.h"

#include "sessions/CycleCoordinator.h"
#include "sessions/PreferencesStore.h"
#include "sessions/TimeFormatting.h"

namespace stillwick {
namespace {

const QString nextPrefix = QStringLiteral("Next: ");
const QString dot = QStringLiteral(" \u00b7 ");

} // namespace

CycleStripModel::CycleStripModel(CycleCoordinator &cycle, PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_cycle(cycle)
{
    connect(&cycle, &CycleCoordinator::completedFocusCountChanged, this, &CycleStripModel::changed);
    connect(&cycle, &CycleCoordinator::upcomingStepChanged, this, &CycleStripModel::changed);
    connect(&cycle, &CycleCoordinator::isStoppedChanged, this, &CycleStripModel::changed);
    // The preferences are listened to but not kept; the settings themselves are read through
    // m_cycle.
    connect(&preferences, &PreferencesStore::cycleChanged, this, &CycleStripModel::changed);
}

int CycleStripModel::filledDots(qint64 positionInRound, qint64 completedFocusCount,
                                qint64 sessionsBeforeLongBreak)
{
    // A position of 0 means either a finished round or a day not yet begun, and the completed
    // count tells them apart. With 4 sessions a round, position 3 fills 3 dots, position 0 after 4
    // sessions fills 4, and position 0 after none fills 0.
    if (positionInRound != 0)
        return int(positionInRound);
    if (completedFocusCount > 0)
        return int(qMax<qint64>(sessionsBeforeLongBreak, 1));
    return 0;
}

QString CycleStripModel::nextStepText(const CycleStep &step)
{
    return nextPrefix + step.title() + dot + TimeFormatting::compact(step.seconds);
}

CycleStripModel::State CycleStripModel::state() const
{
    const CycleSettings settings = m_cycle.settings();
    State state;
    state.isVisible = settings.isEnabled && !m_cycle.isStopped();
    if (!state.isVisible)
        return state;
    // Same floor of 1 as in filledDots, so a setting of 0 gives one dot and a full round never
    // exceeds the dots.
    state.dotCount = int(qMax<qint64>(1, settings.focusSessionsBeforeLongBreak));
    state.filledDots = filledDots(m_cycle.positionInRound(), m_cycle.completedFocusCount(),
                                  settings.focusSessionsBeforeLongBreak);
    if (const std::optional<CycleStep> &step = m_cycle.upcomingStep())
        state.nextStep = nextStepText(*step);
    return state;
}

void CycleStripModel::stopLoop()
{
    m_cycle.stop();
}

} // namespace stillwick
