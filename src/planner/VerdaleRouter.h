#pragma once

#include "sessions/FocusMode.h"
#include "sessions/ModeKind.h"
#include "sessions/SessionLink.h"
#include "sessions/VerdaleRouting.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace stillwick {

// Turns "start this planner task (or habit) now" into a mode, a length, the rule that chose
// them, and what to do with a session already running. Pure; it never starts anything.
namespace VerdaleRouter {

struct Target {
    LinkKind kind = LinkKind::task;
    std::optional<QString> taskID;
    std::optional<QString> masterID; // shared by every occurrence of a recurring task
    std::optional<QString> habitID;
    std::optional<QString> categoryID;
    std::optional<int> estimateMinutes;
    double spentSeconds = 0;
    bool operator==(const Target &) const = default;
};

// Which rule chose the mode; `category` carries the category id.
struct Reason {
    enum class Kind { category, pinnedTask, habit, fallback, chosen };
    Kind kind = Kind::fallback;
    QString categoryID;

    static Reason category(QString id) { return {Kind::category, std::move(id)}; }
    static Reason pinnedTask() { return {Kind::pinnedTask, {}}; }
    static Reason habit() { return {Kind::habit, {}}; }
    static Reason fallback() { return {Kind::fallback, {}}; }
    static Reason chosen() { return {Kind::chosen, {}}; }
    bool operator==(const Reason &) const = default;
};

struct Route {
    FocusMode mode;
    int minutes = 25;
    Reason reason;
    bool isFromEstimate = false;
    bool operator==(const Route &) const = default;
};

// What the Start press does to the session already running.
struct Action {
    enum class Kind { start, endBreakAndStart, switchLink, alreadyRunning };
    Kind kind = Kind::start;
    std::optional<Route> route; // absent for alreadyRunning

    static Action start(Route route) { return {Kind::start, std::move(route)}; }
    static Action endBreakAndStart(Route route) { return {Kind::endBreakAndStart, std::move(route)}; }
    static Action switchLink(Route route) { return {Kind::switchLink, std::move(route)}; }
    static Action alreadyRunning() { return {Kind::alreadyRunning, std::nullopt}; }
    bool operator==(const Action &) const = default;
};

// The running or paused session as routing sees it.
struct Current {
    ModeKind kind = ModeKind::focus;
    std::optional<QUuid> modeID;
    std::optional<QString> linkTaskID;
    std::optional<QString> linkHabitID;
    bool operator==(const Current &) const = default;
};

Route route(const Target &target, const VerdaleRouting &settings, const QList<FocusMode> &modes,
            const std::optional<FocusMode> &chosen);
Action action(const Target &target, const std::optional<Current> &current, const Route &route);
bool isSameItem(const Target &target, const Current &current);
// An explicit length (from a link or the user) for a start; a switched link keeps its clock.
Action overriding(const Action &action, int minutes);

} // namespace VerdaleRouter
} // namespace stillwick
