#include "PlannerLinks.h"

#include "planner/VerdaleHabit.h"
#include "planner/VerdaleTask.h"

#include <QUuid>

namespace stillwick {
namespace {

// A deep-linked task without a title.
const QString untitledLinkTitle = QStringLiteral("Verdale task");

} // namespace

SessionLink sessionLink(const VerdaleTask &task, const QDateTime &at)
{
    SessionLink link;
    link.id = QUuid::createUuid();
    link.kind = LinkKind::task;
    link.taskID = task.id;
    link.masterID = task.masterID;
    link.categoryID = task.categoryID;
    link.title = task.title;
    link.startedAt = at;
    return link;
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
    SessionLink link;
    link.id = QUuid::createUuid();
    link.kind = LinkKind::task;
    link.taskID = focus.taskID;
    link.masterID = focus.masterID;
    link.categoryID = focus.categoryID;
    link.title = focus.title.value_or(untitledLinkTitle);
    link.startedAt = at;
    return link;
}

} // namespace stillwick
