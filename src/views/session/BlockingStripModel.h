#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace stillwick {

class AppModel;

// The blocking strip under a running session whose mode blocks something: "Pause blocking 5m",
// or while that pause runs, the time it has left and "Resume".
class BlockingStripModel : public QObject {
    Q_OBJECT
public:
    static constexpr int pauseMinutes = 5;

    struct State {
        bool isVisible = false;
        // "Blocking paused · 04:59" while a pause runs; none offers the pause.
        std::optional<QString> pausedText;

        bool operator==(const State &) const = default;
    };

    explicit BlockingStripModel(AppModel &hub, QObject *parent = nullptr);

    State state() const;
    void pauseBlocking();
    // Ends the pause early: the hub's copy first, then the monitor's. No judging again: the
    // next switch of application is judged without the pause.
    void resumeBlocking();

    static QString pausedText(double remainingSeconds);

Q_SIGNALS:
    void changed();

private:
    AppModel &m_hub;
};

} // namespace stillwick
