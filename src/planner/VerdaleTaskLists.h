#pragma once

#include "VerdaleTask.h"

#include <QList>

namespace stillwick {

// The planner screen's two task lists, from the week's tasks in the order the reader returns them.
namespace VerdaleTaskLists {

// The unfinished tasks of the day with index `todayIndex` (0 = Saturday), in list order.
QList<VerdaleTask> today(const QList<VerdaleTask> &tasks, int todayIndex);
// The unfinished tasks of the earlier days of the week, in list order.
QList<VerdaleTask> earlierThisWeek(const QList<VerdaleTask> &tasks, int todayIndex);

} // namespace VerdaleTaskLists
} // namespace stillwick
