#include "SessionEndPromptModel.h"

#include "platform/Clock.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"
#include "views/common/SessionFigures.h"

#include <cmath>

namespace stillwick {
namespace {

const QString sessionDoneSuffix = QStringLiteral(" session done");
const QString focusedSuffix = QStringLiteral(" focused");
const QString distractionNoun = QStringLiteral("distraction");
const QString nextPrefix = QStringLiteral("Next: ");
const QString startsInPrefix = QStringLiteral("starts in ");
const QString secondsSuffix = QStringLiteral("s");
const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

namespace SessionEndPrompt {

QString symbol(ModeKind kind)
{
    return kind == ModeKind::rest ? QStringLiteral("cup.and.saucer.fill")
                                  : QStringLiteral("checkmark.circle.fill");
}

QString title(const SessionEndContext &context)
{
    return context.modeName + sessionDoneSuffix;
}

QString summary(const SessionEndContext &context)
{
    QString text = TimeFormatting::compact(context.focusedDuration) + focusedSuffix;
    if (context.distractionCount >= 1)
        text += separator + SessionFigures::counted(context.distractionCount, distractionNoun);
    return text;
}

QString nextUp(const CycleStep &step)
{
    return nextPrefix + step.title() + separator + TimeFormatting::compact(step.seconds);
}

qint64 countdownSeconds(const QDateTime &deadline, const QDateTime &now)
{
    const double left = secondsBetween(now, deadline);
    if (!(left > 0))
        return 0;
    return qint64(std::ceil(left));
}

QString startsIn(qint64 seconds)
{
    return startsInPrefix + QString::number(seconds) + secondsSuffix;
}

std::optional<QUuid> suggestedModeID(const std::optional<CycleStep> &queued, const CycleSettings &settings,
                                     const ModeStore &modes, ModeKind endedKind)
{
    FocusMode mode;
    if (queued) {
        const ModeKind kind = queued->kind();
        mode = modes.mode(kind == ModeKind::rest ? settings.breakModeID : settings.focusModeID, kind);
    } else {
        mode = modes.mode(std::nullopt, endedKind == ModeKind::rest ? ModeKind::focus : ModeKind::rest);
    }
    // A mode made up because the list is empty has no place in the chooser.
    if (!modes.mode(mode.id))
        return std::nullopt;
    return mode.id;
}

} // namespace SessionEndPrompt

SessionEndPromptModel::SessionEndPromptModel(AppModel &hub, SessionEndContext context, QObject *parent)
    : QObject(parent), m_hub(hub), m_context(std::move(context))
{
    connect(&hub, &AppModel::queuedStepChanged, this, &SessionEndPromptModel::refresh);
    connect(&hub, &AppModel::autoStartDeadlineChanged, this, &SessionEndPromptModel::refresh);
    connect(&hub.modes(), &ModeStore::modesChanged, this, &SessionEndPromptModel::refresh);
    connect(&hub.preferences(), &PreferencesStore::cycleChanged, this, &SessionEndPromptModel::refresh);
    m_state = state();
    scheduleTick();
}

SessionEndPromptModel::~SessionEndPromptModel() = default;

SessionEndPromptModel::State SessionEndPromptModel::state() const
{
    State s;
    s.symbol = SessionEndPrompt::symbol(m_context.kind);
    s.tint = Theme::role(m_hub.modes().mode(m_context.modeID, m_context.kind).tint);
    s.title = SessionEndPrompt::title(m_context);
    s.summary = SessionEndPrompt::summary(m_context);
    const std::optional<CycleStep> &queued = m_hub.queuedStep();
    if (queued) {
        s.showsNextUp = true;
        s.nextUp = SessionEndPrompt::nextUp(*queued);
        if (const std::optional<QDateTime> &deadline = m_hub.autoStartDeadline()) {
            s.isCountingDown = true;
            s.startsIn = SessionEndPrompt::startsIn(
                SessionEndPrompt::countdownSeconds(*deadline, m_hub.clock().now()));
        }
    }
    s.suggestedModeID =
        SessionEndPrompt::suggestedModeID(queued, m_hub.cycle().settings(), m_hub.modes(), m_context.kind);
    return s;
}

void SessionEndPromptModel::chooserTouched()
{
    m_hub.userIsChoosing();
}

void SessionEndPromptModel::start(const FocusMode &mode, double seconds)
{
    m_hub.startFromEndPrompt(mode, seconds);
}

void SessionEndPromptModel::startNow()
{
    m_hub.startQueuedStepNow();
}

void SessionEndPromptModel::notNow()
{
    m_hub.userIsChoosing();
}

void SessionEndPromptModel::stopForNow()
{
    m_hub.cancelAutoStart();
    m_hub.cycle().stop();
    m_hub.setPendingEnd(std::nullopt);
    m_hub.syncOverlay();
}

void SessionEndPromptModel::refresh()
{
    scheduleTick();
    State next = state();
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

void SessionEndPromptModel::scheduleTick()
{
    m_tick.reset();
    const std::optional<QDateTime> &deadline = m_hub.autoStartDeadline();
    if (!m_hub.queuedStep() || !deadline)
        return;
    const double left = secondsBetween(m_hub.clock().now(), *deadline);
    if (!(left > 0))
        return;
    // The shown number drops when the time left reaches the next whole second below it.
    const double wait = left - double(SessionEndPrompt::countdownSeconds(*deadline, m_hub.clock().now()) - 1);
    m_tick = m_hub.clock().callAfter(qMax(wait, 0.001), [this] { refresh(); });
}

} // namespace stillwick
