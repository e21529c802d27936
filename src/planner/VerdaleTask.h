#pragma once

#include <QString>
#include <optional>

namespace stillwick {

// One task entry of a day of the planner week, as the planner API returns it.
struct VerdaleTask {
    QString id;
    std::optional<QString> masterID;
    std::optional<QString> categoryID;
    QString title;
    QString dayID;
    int dayIndex = 0; // 0 = Saturday ... 6 = Friday
    bool done = false;
    std::optional<int> estimateMinutes;
    std::optional<qint64> spentSeconds;
    bool isHighPriority = false;
    int order = 0;

    bool operator==(const VerdaleTask &) const = default;
};

} // namespace stillwick
