#include "SessionChooserModel.h"

#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"

#include <algorithm>

namespace stillwick {
namespace {

const QString dot = QStringLiteral(" \u00b7 ");
const QString minutesUnit = QStringLiteral("m");
const QString stepperUnit = QStringLiteral(" min");
const QString startWord = QStringLiteral("Start ");
const QString allowListText = QStringLiteral("allow-list");
const QString blockListText = QStringLiteral("block-list");
const QString hidesText = QStringLiteral("hides ");

constexpr int initialMinutes = 25;

int clampMinutes(qint64 minutes)
{
    return int(std::clamp<qint64>(minutes, SessionChooserModel::minimumMinutes,
                                  SessionChooserModel::maximumMinutes));
}

} // namespace

SessionChooserModel::SessionChooserModel(Style style, ModeStore &modes, PreferencesStore &preferences,
                                         std::optional<QUuid> initialModeID, QObject *parent)
    : QObject(parent), m_style(style), m_modes(modes), m_preferences(preferences),
      m_initialModeID(initialModeID)
{
    connect(&m_modes, &ModeStore::modesChanged, this, &SessionChooserModel::changed);
    connect(&m_preferences, &PreferencesStore::presetDurationsChanged, this, &SessionChooserModel::changed);
}

QString SessionChooserModel::cardDetail(const FocusMode &mode)
{
    const QString length = QString::number(mode.defaultMinutes) + minutesUnit;
    if (mode.rule == AppRule::off || mode.apps.isEmpty())
        return length;
    if (mode.rule == AppRule::allowList)
        return length + dot + allowListText;
    if (mode.hidesBlockedApps)
        return length + dot + hidesText + QString::number(mode.apps.size());
    return length + dot + blockListText;
}

QString SessionChooserModel::startLabel(const QString &modeName, int minutes)
{
    return startWord + modeName + startLength(minutes);
}

QString SessionChooserModel::startLength(int minutes)
{
    return dot + QString::number(minutes) + minutesUnit;
}

FocusMode SessionChooserModel::selected() const
{
    if (const std::optional<FocusMode> chosen = m_modes.mode(m_selectedID))
        return *chosen;
    if (!m_modes.modes().isEmpty())
        return m_modes.modes().first();
    return m_modes.mode(std::nullopt, ModeKind::focus);
}

SessionChooserModel::State SessionChooserModel::state() const
{
    const FocusMode chosen = selected();
    const ColorRole chosenTint = Theme::role(chosen.tint);

    State state;
    state.style = m_style;
    for (const FocusMode &mode : m_modes.modes()) {
        const bool isSelected = mode.id == chosen.id;
        state.modes.append({mode.id, mode.name, mode.symbolName, cardDetail(mode),
                            isSelected ? Theme::role(mode.tint) : ColorRole::secondary, isSelected});
    }
    state.showsNewMode = m_style == Style::compact;
    state.scrollsModes = m_style == Style::compact && m_modes.modes().size() >= scrollingModeCount;
    for (qint64 preset : m_preferences.presetDurations()) {
        const bool isChosen = preset == m_minutes;
        state.presets.append({preset, QString::number(preset) + minutesUnit,
                              isChosen ? chosenTint : ColorRole::secondary, isChosen});
    }
    state.minutes = m_minutes;
    state.stepperSuffix = stepperUnit;
    state.showsStepButtons = m_style == Style::overlay;
    state.startLabel = startLabel(chosen.name, m_minutes);
    state.startLength = startLength(m_minutes);
    state.startSymbol = QStringLiteral("play.fill");
    state.startTint = chosenTint;
    return state;
}

void SessionChooserModel::appear()
{
    std::optional<FocusMode> first = m_modes.mode(m_initialModeID);
    if (!first && !m_modes.modes().isEmpty())
        first = m_modes.modes().first();
    m_selectedID = first ? std::optional<QUuid>(first->id) : std::nullopt;
    m_minutes = first ? clampMinutes(first->defaultMinutes) : initialMinutes;
    Q_EMIT changed();
}

void SessionChooserModel::interact()
{
    if (onInteraction)
        onInteraction();
}

void SessionChooserModel::chooseMode(const QUuid &id)
{
    const std::optional<FocusMode> mode = m_modes.mode(id);
    if (!mode)
        return;
    interact();
    m_selectedID = mode->id;
    m_minutes = clampMinutes(mode->defaultMinutes);
    Q_EMIT changed();
}

void SessionChooserModel::choosePreset(qint64 minutes)
{
    interact();
    setMinutes(minutes);
}

void SessionChooserModel::setStepperMinutes(int minutes)
{
    if (minutes == m_minutes)
        return;
    interact();
    setMinutes(minutes);
}

void SessionChooserModel::stepBy(int minutes)
{
    interact();
    setMinutes(qint64(m_minutes) + minutes);
}

void SessionChooserModel::setMinutes(qint64 minutes)
{
    m_minutes = clampMinutes(minutes);
    FocusMode changedMode = selected();
    changedMode.defaultMinutes = m_minutes;
    // Saves the length into the stored mode; an unsaved fallback mode is not in the store, so
    // nothing is written for it.
    m_modes.update(changedMode);
    Q_EMIT changed();
}

void SessionChooserModel::start()
{
    if (onStart)
        onStart(selected(), double(m_minutes) * 60.0);
}

void SessionChooserModel::showMainWindow()
{
    if (onShowMainWindow)
        onShowMainWindow();
}

} // namespace stillwick
