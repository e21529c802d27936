#pragma once

#include <QString>
#include <optional>

namespace stillwick {

// A planner habit, as the planner API returns it.
struct VerdaleHabit {
    QString id;
    QString name;
    std::optional<QString> icon;
    std::optional<QString> color;
    bool doneToday = false;

    bool operator==(const VerdaleHabit &) const = default;
};

} // namespace stillwick
