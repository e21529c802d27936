#pragma once

#include "sessions/CycleStep.h"

#include <QObject>
#include <QString>
#include <optional>

namespace stillwick {

class CycleCoordinator;
class PreferencesStore;

// The loop strip under a current session: one dot per focus session of the round (today's
// filled), the step that comes next, and "Stop loop". Shown while the loop is on and armed.
class CycleStripModel : public QObject {
    Q_OBJECT
public:
    struct State {
        bool isVisible = false;
        int dotCount = 0;
        int filledDots = 0;
        // "Next: Short break · 5m"; none while no step is upcoming.
        std::optional<QString> nextStep;

        bool operator==(const State &) const = default;
    };

    CycleStripModel(CycleCoordinator &cycle, PreferencesStore &preferences, QObject *parent = nullptr);

    State state() const;
    // "Stop loop": disarms the loop, which hides the strip.
    void stopLoop();

    // How many of the round's dots are filled: the position in the round, or every dot right
    // after a round was completed, or none before the first focus session of the day.
    static int filledDots(qint64 positionInRound, qint64 completedFocusCount, qint64 sessionsBeforeLongBreak);
    static QString nextStepText(const CycleStep &step);

Q_SIGNALS:
    void changed();

private:
    CycleCoordinator &m_cycle;
};

} // namespace stillwick
