#pragma once

#include "sessions/CycleSettings.h"
#include "sessions/CycleStep.h"
#include "sessions/FocusMode.h"
#include "shell/OverlayRoute.h"
#include "views/common/Theme.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace stillwick {

class AppModel;
class ClockTimer;
class ModeStore;

// What the session-end prompt derives from the ended session's summary and the hub's loop
// state. Pure: the caller passes the time.
namespace SessionEndPrompt {

// "cup.and.saucer.fill" after a break, "checkmark.circle.fill" after anything else.
QString symbol(ModeKind kind);
// "<mode name> session done".
QString title(const SessionEndContext &context);
// "25m focused", "25m focused · 1 distraction", "25m focused · 3 distractions".
QString summary(const SessionEndContext &context);
// "Next: Short break · 5m".
QString nextUp(const CycleStep &step);
// Whole seconds until the queued step starts by itself: the deadline less `now`, rounded up,
// never below 0.
qint64 countdownSeconds(const QDateTime &deadline, const QDateTime &now);
// "starts in 10s".
QString startsIn(qint64 seconds);
// The mode the chooser comes up on: the loop's mode for the queued step (its break mode for a
// break, its focus mode for focus), else a mode of the kind opposite to the ended session's;
// through the store's fallbacks. None when the store has no mode to offer.
std::optional<QUuid> suggestedModeID(const std::optional<CycleStep> &queued, const CycleSettings &settings,
                                     const ModeStore &modes, ModeKind endedKind);

} // namespace SessionEndPrompt

// The session-end prompt: which session finished and what it achieved, the loop's next step
// with its auto-start countdown, and the ways on. Every decision is the hub's; this model
// reads its state (the queued step, the countdown's deadline, the loop's settings, the modes)
// and calls its operations.
class SessionEndPromptModel : public QObject {
    Q_OBJECT
public:
    struct State {
        QString symbol;
        ColorRole tint = ColorRole::accent;
        QString title;
        QString summary;
        // The next-up row, while a loop step is queued.
        bool showsNextUp = false;
        QString nextUp;
        // "starts in Ns" and "Not now", while the countdown runs.
        bool isCountingDown = false;
        QString startsIn;
        std::optional<QUuid> suggestedModeID;

        bool operator==(const State &) const = default;
    };

    SessionEndPromptModel(AppModel &hub, SessionEndContext context, QObject *parent = nullptr);
    ~SessionEndPromptModel() override;

    const SessionEndContext &context() const { return m_context; }
    AppModel &hub() const { return m_hub; }
    State state() const;

    // The user touched the chooser: the countdown stops for good.
    void chooserTouched();
    // The chooser's Start: the chosen mode and length in seconds.
    void start(const FocusMode &mode, double seconds);
    void startNow();
    void notNow();
    // Drops the queued step and its countdown, stops the loop and lets the prompt go.
    void stopForNow();

Q_SIGNALS:
    void changed();

private:
    void refresh();
    // Wakes up when the countdown's whole number of seconds next drops.
    void scheduleTick();

    AppModel &m_hub;
    SessionEndContext m_context;
    State m_state;
    std::unique_ptr<ClockTimer> m_tick;
};

} // namespace stillwick
