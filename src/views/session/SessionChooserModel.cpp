/*
 * Holds the chooser's mode and length and derives from them, on request, the full state a view
 * draws. Changes in the choice, the mode store and the preset list are all passed on as changed(),
 * which carries no data, so a listener calls state() again. What the user picks is reported
 * through interact() before the choice is set, and a length picked is then also written to the
 * mode store. start() changes nothing and hands over the current selection.
 */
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

// Takes 64 bits so that a preset or a sum is limited before it is narrowed to int: 300 becomes
// 240, and -2 becomes 1.
int clampMinutes(qint64 minutes)
{
    return int(std::clamp<qint64>(minutes, SessionChooserModel::minimumMinutes,
                                  SessionChooserModel::maximumMinutes));
}

} // namespace

SessionChooserModel::SessionChooserModel(Style style, ModeStore &modes, PreferencesStore &preferences,
                                         std::optional<QUuid> initialModeID, QObject *parent)
    : QObject(parent), m_style(style), m_modes(modes), m_preferences(preferences),
      m_initialModeID(initialModeID), m_choice(std::make_shared<SessionChoice>())
{
    connect(&m_modes, &ModeStore::modesChanged, this, &SessionChooserModel::changed);
    connect(&m_preferences, &PreferencesStore::presetDurationsChanged, this, &SessionChooserModel::changed);
    connect(m_choice.get(), &SessionChoice::changed, this, &SessionChooserModel::changed);
}

void SessionChooserModel::shareChoice(std::shared_ptr<SessionChoice> choice)
{
    if (!choice || choice == m_choice)
        return;
    // The old choice may live on in another chooser that shares it; still connected, it would keep
    // signalling changes that no longer concern this one.
    disconnect(m_choice.get(), nullptr, this, nullptr);
    m_choice = std::move(choice);
    m_sharesChoice = true;
    connect(m_choice.get(), &SessionChoice::changed, this, &SessionChooserModel::changed);
    Q_EMIT changed();
}

QString SessionChooserModel::cardDetail(const FocusMode &mode)
{
    const QString length = QString::number(mode.defaultMinutes) + minutesUnit;
    // A rule without apps shows the length alone. The allow-list is tested before hiding, so its
    // cards never read "hides"; a 25 minute block-list mode that hides three apps reads "25m ·
    // hides 3".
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
    // Looked up on each call, because the chosen mode may have left the store. The first mode then
    // stands in, while the choice keeps the old id.
    if (const std::optional<FocusMode> chosen = m_modes.mode(m_choice->modeID()))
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
        // Compared with the resolved mode, not with the choice's id, so a mode standing in is
        // highlighted too and agrees with Start's label.
        const bool isSelected = mode.id == chosen.id;
        state.modes.append({mode.id, mode.name, mode.symbolName, cardDetail(mode),
                            isSelected ? Theme::role(mode.tint) : ColorRole::secondary, isSelected});
    }
    state.showsNewMode = m_style == Style::compact;
    state.scrollsModes = m_style == Style::compact && m_modes.modes().size() >= scrollingModeCount;
    const int minutes = m_choice->minutes();
    for (qint64 preset : m_preferences.presetDurations()) {
        const bool isChosen = preset == minutes;
        state.presets.append({preset, QString::number(preset) + minutesUnit,
                              isChosen ? chosenTint : ColorRole::secondary, isChosen});
    }
    state.minutes = minutes;
    state.stepperSuffix = stepperUnit;
    state.showsStepButtons = m_style == Style::overlay;
    state.startLabel = startLabel(chosen.name, minutes);
    state.startLength = startLength(minutes);
    state.startSymbol = QStringLiteral("play.fill");
    state.startTint = chosenTint;
    return state;
}

void SessionChooserModel::appear()
{
    // A shared choice was set when the first of its choosers appeared: one that comes on screen
    // later (a screen plugged in, a prompt's window shown again) keeps what was chosen since.
    if (m_sharesChoice && m_choice->isSet())
        return;
    std::optional<FocusMode> first = m_modes.mode(m_initialModeID);
    if (!first && !m_modes.modes().isEmpty())
        first = m_modes.modes().first();
    m_choice->set(first ? std::optional<QUuid>(first->id) : std::nullopt,
                  first ? clampMinutes(first->defaultMinutes) : initialMinutes);
}

void SessionChooserModel::interact()
{
    if (onInteraction)
        onInteraction();
}

void SessionChooserModel::chooseMode(const QUuid &id)
{
    // An id the store does not know changes nothing and is not reported as an interaction.
    const std::optional<FocusMode> mode = m_modes.mode(id);
    if (!mode)
        return;
    interact();
    // The mode's own default replaces the length set before; nothing is written to the store here.
    m_choice->set(mode->id, clampMinutes(mode->defaultMinutes));
}

void SessionChooserModel::choosePreset(qint64 minutes)
{
    interact();
    setMinutes(minutes);
}

void SessionChooserModel::setStepperMinutes(int minutes)
{
    // An unchanged value must not count as an interaction or be saved again.
    if (minutes == m_choice->minutes())
        return;
    interact();
    setMinutes(minutes);
}

void SessionChooserModel::stepBy(int minutes)
{
    interact();
    // Widened before adding, so the sum cannot overflow. The limits apply afterwards: 3 with a
    // step of -5 gives -2 and ends at 1.
    setMinutes(qint64(m_choice->minutes()) + minutes);
}

void SessionChooserModel::setMinutes(qint64 minutes)
{
    const int clamped = clampMinutes(minutes);
    m_choice->set(m_choice->modeID(), clamped);
    // A copy of the whole mode, so that writing it back changes just the length. If the chosen
    // mode is gone, the one standing in gets the new length.
    FocusMode changedMode = selected();
    changedMode.defaultMinutes = clamped;
    // Saves the length into the stored mode; an unsaved fallback mode is not in the store, so
    // nothing is written for it.
    m_modes.update(changedMode);
}

void SessionChooserModel::start()
{
    // The owner gets seconds: 25 minutes arrive as 1500.0.
    if (onStart)
        onStart(selected(), double(m_choice->minutes()) * 60.0);
}

void SessionChooserModel::showMainWindow()
{
    if (onShowMainWindow)
        onShowMainWindow();
}

} // namespace stillwick
