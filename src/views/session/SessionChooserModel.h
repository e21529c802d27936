#pragma once

#include "SessionChoice.h"
#include "sessions/FocusMode.h"
#include "views/common/Theme.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace stillwick {

class ModeStore;
class PreferencesStore;

// The one mode-and-length chooser with its Start button. It starts nothing itself: Start hands
// the chosen mode and length to `onStart`, which the owner wires to its start path. The only
// thing it writes on its own is a length chosen with a preset, the stepper or -5/+5, saved as
// the chosen mode's default length at once.
class SessionChooserModel : public QObject {
    Q_OBJECT
public:
    enum class Style { compact, overlay };

    static constexpr int minimumMinutes = 1;
    static constexpr int maximumMinutes = 240;
    // From this many modes the compact grid scrolls.
    static constexpr int scrollingModeCount = 8;

    struct ModeItem {
        QUuid id;
        QString name;
        QString symbolName;
        QString detail; // the card's second line
        ColorRole tint; // the mode's colour when chosen, otherwise secondary
        bool isSelected = false;

        bool operator==(const ModeItem &) const = default;
    };

    struct Preset {
        qint64 minutes = 0;
        QString label;
        ColorRole tint; // the chosen mode's colour when it is the current length
        bool isChosen = false;

        bool operator==(const Preset &) const = default;
    };

    struct State {
        Style style = Style::compact;
        QList<ModeItem> modes;
        bool showsNewMode = false;
        bool scrollsModes = false;
        QList<Preset> presets;
        int minutes = 25;
        QString stepperSuffix;
        bool showsStepButtons = false;
        QString startLabel;
        // The end of Start's label that stays whole when the label is cut: " · 25m".
        QString startLength;
        QString startSymbol;
        ColorRole startTint = ColorRole::accent;

        bool operator==(const State &) const = default;
    };

    SessionChooserModel(Style style, ModeStore &modes, PreferencesStore &preferences,
                        std::optional<QUuid> initialModeID = std::nullopt, QObject *parent = nullptr);

    // Called before any change the user makes to the mode or the length (not by Start, not by
    // "New mode", not on appearance).
    std::function<void()> onInteraction;
    // Start: the chosen mode and the length in seconds.
    std::function<void(const FocusMode &mode, double seconds)> onStart;
    // "New mode": brings up the main window.
    std::function<void()> onShowMainWindow;

    Style style() const { return m_style; }
    State state() const;
    // The mode the chooser stands on; never empty (an unsaved "Focus" mode when there is none).
    FocusMode selected() const;
    int minutes() const { return m_choice->minutes(); }

    void setInitialModeID(std::optional<QUuid> id) { m_initialModeID = id; }
    // What the chooser stands on; its own until it shares another chooser's.
    const std::shared_ptr<SessionChoice> &choice() const { return m_choice; }
    void shareChoice(std::shared_ptr<SessionChoice> choice);

    // Each time the chooser comes on screen: the initial mode (else the first mode) and its
    // default length; a shared choice only when none of its choosers appeared before.
    void appear();
    void chooseMode(const QUuid &id);
    void choosePreset(qint64 minutes);
    // The stepper's value changed to `minutes`.
    void setStepperMinutes(int minutes);
    // -5 and +5.
    void stepBy(int minutes);
    void start();
    void showMainWindow();

    // The second line of a mode's card: its length and what its app rule does.
    static QString cardDetail(const FocusMode &mode);
    static QString startLabel(const QString &modeName, int minutes);
    static QString startLength(int minutes);

Q_SIGNALS:
    void changed();

private:
    void interact();
    void setMinutes(qint64 minutes);

    Style m_style;
    ModeStore &m_modes;
    PreferencesStore &m_preferences;
    std::optional<QUuid> m_initialModeID;
    std::shared_ptr<SessionChoice> m_choice;
    bool m_sharesChoice = false;
};

} // namespace stillwick
