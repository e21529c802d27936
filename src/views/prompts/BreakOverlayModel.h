#pragma once

#include "sessions/CycleSettings.h"
#include "sessions/CycleStep.h"
#include "sessions/Session.h"
#include "views/common/Theme.h"
#include "views/common/TimerRingView.h"

#include <QObject>
#include <QString>
#include <optional>

namespace stillwick {

class AppModel;

// What the break overlay derives from the break and the loop. Pure.
namespace BreakOverlay {

// The break's name, or its type's title; " paused" added while it is paused.
QString title(const Session &session);
// "Paused" while paused, otherwise "left".
QString ringCaption(const Session &session);
// "Then: Focus · 25m", while the loop is on, not stopped, and has a step coming; else none.
std::optional<QString> nextStep(const std::optional<CycleStep> &upcoming, const CycleSettings &settings,
                                bool loopStopped);

} // namespace BreakOverlay

// The break overlay: the running or paused break counting down in a large ring, the loop's
// next step, "Resume" while paused and "Skip break". It follows the engine's current session,
// whatever break the route named; with no break current it shows only a busy indicator.
class BreakOverlayModel : public QObject {
    Q_OBJECT
public:
    static constexpr qreal ringDiameter = 320;

    struct State {
        // A break is current; otherwise only the busy indicator shows.
        bool showsContent = false;
        QString symbol;
        ColorRole tint = ColorRole::accent;
        QString title;
        TimerRingState ring;
        bool showsNextStep = false;
        QString nextStep;
        bool showsResume = false;

        bool operator==(const State &) const = default;
    };

    explicit BreakOverlayModel(AppModel &hub, QObject *parent = nullptr);

    AppModel &hub() const { return m_hub; }
    State state() const;

    void resume();
    void skipBreak();

Q_SIGNALS:
    void changed();

private:
    void refresh();

    AppModel &m_hub;
    State m_state;
};

} // namespace stillwick
