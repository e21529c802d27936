/*
 * Filters the planner's unfinished tasks by comparing each task's day index with today's, copying
 * matches in input order.
 */
#include "VerdaleTaskLists.h"

namespace stillwick::VerdaleTaskLists {

QList<VerdaleTask> today(const QList<VerdaleTask> &tasks, int todayIndex)
{
    QList<VerdaleTask> list;
    for (const VerdaleTask &task : tasks) {
        if (task.dayIndex == todayIndex && !task.done)
            list.append(task);
    }
    return list;
}

QList<VerdaleTask> earlierThisWeek(const QList<VerdaleTask> &tasks, int todayIndex)
{
    QList<VerdaleTask> list;
    for (const VerdaleTask &task : tasks) {
        // On Saturday todayIndex is 0, so no valid index is smaller.
        if (task.dayIndex < todayIndex && !task.done)
            list.append(task);
    }
    return list;
}

} // namespace stillwick::VerdaleTaskLists
