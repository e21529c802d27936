#pragma once

#include "platform/Result.h"
#include "views/common/Theme.h"

#include <QObject>
#include <QString>
#include <optional>

namespace stillwick {

class AppModel;
struct Session;

// The strip above the main window's screens while a session runs or is paused: its symbol in
// the session's colour, name, remaining time and planner link, with pause or resume and end.
// While the history or the settings cannot be saved it also says so, with or without a session.
class SessionBarModel : public QObject {
    Q_OBJECT
public:
    struct State {
        bool isVisible = false;
        QString symbolName;
        ColorRole tint = ColorRole::accent;
        QString name;
        QString countdown;
        std::optional<QString> linkText; // "· " and the open link's title
        bool isRunning = false;
        // The session row; without it the bar shows only the save warning.
        bool hasSession = false;
        std::optional<QString> saveWarning;
        bool operator==(const State &) const = default;
    };

    explicit SessionBarModel(AppModel &hub, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    // The bar for a session at `now` (the session clock), coloured by the hub's modes, and the
    // last failed saves of the history and of the settings.
    static State state(const std::optional<Session> &session, const QDateTime &now, ColorRole tint,
                       const std::optional<Error> &saveError = std::nullopt,
                       const std::optional<Error> &settingsSaveError = std::nullopt);

    void pause();
    void resume();
    void end();

Q_SIGNALS:
    void changed();

private:
    void update();

    AppModel &m_hub;
    State m_state;
};

} // namespace stillwick
