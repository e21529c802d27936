/*
 * Builds the SessionLink that ties time to a task, a habit or a focus deep link; each call draws a
 * new random id, so two calls for the same task give two separate links.
 */
#include "PlannerLinks.h"

#include "planner/VerdaleHabit.h"
#include "planner/VerdaleTask.h"

#include <QUuid>

namespace stillwick {
namespace {

// A deep-linked task without a title.
const QString untitledLinkTitle = QStringLiteral("Verdale task");

// The one place task links are filled in, so a listed task and a deep-linked one set the same
// fields.
SessionLink taskLink(const QString &taskID, const std::optional<QString> &masterID,
                     const std::optional<QString> &categoryID, const QString &title, const QDateTime &at)
{
    SessionLink link;
    link.id = QUuid::createUuid();
    link.kind = LinkKind::task;
    link.taskID = taskID;
    link.masterID = masterID;
    link.categoryID = categoryID;
    link.title = title;
    link.startedAt = at;
    return link;
}

} // namespace

SessionLink sessionLink(const VerdaleTask &task, const QDateTime &at)
{
    return taskLink(task.id, task.masterID, task.categoryID, task.title, at);
}

SessionLink sessionLink(const VerdaleHabit &habit, const QDateTime &at)
{
    SessionLink link;
    link.id = QUuid::createUuid();
    link.kind = LinkKind::habit;
    link.habitID = habit.id;
    link.title = habit.name;
    link.startedAt = at;
    return link;
}

SessionLink sessionLink(const VerdaleDeepLink::Focus &focus, const QDateTime &at)
{
    return taskLink(focus.taskID, focus.masterID, focus.categoryID, focus.title.value_or(untitledLinkTitle),
                    at);
}

} // namespace stillwick
