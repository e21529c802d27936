#pragma once

#include "sessions/FocusMode.h"
#include "views/common/Theme.h"
#include "views/common/TimerRingView.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace stillwick {

class AppModel;

// What the popover and the timer screen show: with a current session, its ring, focused time,
// Pause or Resume and End, and its distractions; without one, today's count, the chooser and
// today's planner tasks as one-click starts. The two places differ in sizes, wording and how
// many planner rows they offer.
class SessionPanelModel : public QObject {
    Q_OBJECT
public:
    enum class Place { popover, timerScreen };

    struct ModeChoice {
        QUuid modeID;
        QString symbolName;
        QString label; // "Deep work · 50m": the mode and the length the task gets in it

        bool operator==(const ModeChoice &) const = default;
    };

    // One of today's planner tasks, with the mode and length a start would use.
    struct PlannerRow {
        QString taskID;
        QString title;
        QString subtitle; // "Work · 45m"
        QString symbolName;
        ColorRole tint = ColorRole::accent;
        // The timer screen's "Start in" menu: every mode, in the store's order.
        QList<ModeChoice> modes;

        bool operator==(const PlannerRow &) const = default;
    };

    struct State {
        bool isActive = false;
        // The popover's line while the history or the settings cannot be saved (the main
        // window has its bar).
        std::optional<QString> saveWarning;

        // Idle.
        QString todayLine;
        QList<PlannerRow> plannerRows; // shown only while signed in to the planner

        // Active.
        TimerRingState ring;
        QString focusedLine;
        bool isRunning = false; // Pause; otherwise Resume
        ColorRole tint = ColorRole::accent;
        std::optional<QString> distractions;

        bool operator==(const State &) const = default;
    };

    static constexpr qreal popoverRingDiameter = 132;
    static constexpr qreal timerScreenRingDiameter = 210;

    SessionPanelModel(Place place, AppModel &hub, QObject *parent = nullptr);

    // Brings the main window forward (the popover's Stats, the chooser's "New mode", the
    // planner rows' "Modes for Verdale…").
    std::function<void()> onShowMainWindow;
    // The popover's Quit.
    std::function<void()> onQuit;

    Place place() const { return m_place; }
    AppModel &hub() const { return m_hub; }
    State state() const;

    // The popover came on screen: while signed in it asks the hub for the planner's lists
    // (the hub's refresh skips the work within 20 s of the last one). The timer screen asks
    // for none of its own.
    void shown();
    // The chooser's Start: the shared start sequence, with no planner link.
    void start(const FocusMode &mode, double seconds);
    void pause();
    void resume();
    // Cancels a pending auto-start, then ends the session as cancelled.
    void end();
    // A planner row: by the routing rules, or in the chosen mode.
    void startPlannerTask(const QString &taskID, const std::optional<QUuid> &modeID = std::nullopt);
    // "Modes for Verdale…": the main window on its settings screen.
    void showPlannerModes();
    void showMainWindow();
    void quit();

    static QString todayLine(Place place, qsizetype completedToday);
    static QString distractionsText(qsizetype count);
    static QString routeSubtitle(const QString &modeName, int minutes);

Q_SIGNALS:
    void changed();

private:
    QList<PlannerRow> plannerRows() const;

    Place m_place;
    AppModel &m_hub;
};

} // namespace stillwick
