/*
 * Turns the current session's links and the planner's lists into the strip's state, and carries a
 * menu choice back to the hub as a link switch. The signals joined in the constructor only say
 * that something changed; state() then rebuilds the rows and the menu from scratch. A menu item
 * holds just a kind and an id, which choose() matches against the hub's lists at the time of the
 * click.
 */
#include "VerdaleLinkStripModel.h"

#include "planner/PlannerLinks.h"
#include "planner/VerdaleAuth.h"
#include "platform/Clock.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"

namespace stillwick {
namespace {

const QString notLinkedText = QStringLiteral("Not linked");
const QString nothingText = QStringLiteral("Nothing in particular");
const QString dot = QStringLiteral(" \u00b7 ");

} // namespace

VerdaleLinkStripModel::VerdaleLinkStripModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    connect(&hub.sessions(), &SessionManager::currentSessionChanged, this, &VerdaleLinkStripModel::changed);
    connect(&hub.sessions(), &SessionManager::nowChanged, this, &VerdaleLinkStripModel::changed);
    connect(&hub.verdaleAuth(), &VerdaleAuth::signedInChanged, this, &VerdaleLinkStripModel::changed);
    connect(&hub, &AppModel::verdaleHabitsChanged, this, &VerdaleLinkStripModel::changed);
    connect(&hub, &AppModel::verdaleTasksChanged, this, &VerdaleLinkStripModel::changed);
}

QString VerdaleLinkStripModel::earlierTaskLabel(const QString &title, const QString &dayID)
{
    return title + dot + dayID.toUpper();
}

VerdaleLinkStripModel::State VerdaleLinkStripModel::state() const
{
    State state;
    const std::optional<Session> &session = m_hub.sessions().currentSession();
    // Without a session or a sign-in the default state goes out: invisible, with no rows and an
    // empty menu.
    if (!session || !m_hub.verdaleAuth().isSignedIn())
        return state;
    state.isVisible = true;
    const std::optional<SessionLink> current = session->currentLink();
    state.currentTitle = current ? current->title : notLinkedText;
    // With a single link the title line already says it all, so the rows begin at two.
    if (session->links.size() >= 2) {
        const QDateTime now = m_hub.sessions().now();
        for (const SessionLink &link : session->links)
            state.linkRows.append(
                {link.id, link.title, TimeFormatting::compact(session->focusedDurationOf(link, now))});
    }

    using Kind = MenuItem::Kind;
    state.menu.append({Kind::nothing, QString(), nothingText, false});
    const auto section = [&state](Kind kind, const QString &id, const QString &label, bool first) {
        state.menu.append({kind, id, label, first});
    };
    // The flag is raised again before each list and dropped after its first item, so an empty list
    // leaves no divider behind. Two habits, no tasks today and one earlier task give false for
    // "Nothing in particular", then true, false, true.
    bool first = true;
    for (const VerdaleHabit &habit : m_hub.verdaleHabits()) {
        section(Kind::habit, habit.id, habit.name, first);
        first = false;
    }
    first = true;
    for (const VerdaleTask &task : m_hub.verdaleTasksForToday()) {
        section(Kind::task, task.id, task.title, first);
        first = false;
    }
    first = true;
    for (const VerdaleTask &task : m_hub.verdaleTasksEarlierThisWeek()) {
        section(Kind::task, task.id, earlierTaskLabel(task.title, task.dayID), first);
        first = false;
    }
    return state;
}

void VerdaleLinkStripModel::choose(const MenuItem &item)
{
    const QDateTime now = m_hub.clock().now();
    switch (item.kind) {
    case MenuItem::Kind::nothing:
        m_hub.switchVerdaleLink(std::nullopt);
        return;
    case MenuItem::Kind::habit:
        // The kind picks the list, so a habit and a task with equal ids are not confused. An id
        // that is no longer listed leaves the link as it is.
        for (const VerdaleHabit &habit : m_hub.verdaleHabits()) {
            if (habit.id == item.id) {
                m_hub.switchVerdaleLink(sessionLink(habit, now));
                return;
            }
        }
        return;
    case MenuItem::Kind::task:
        // Today's and earlier tasks share one kind, so the search uses the hub's general task
        // list, not either section's.
        for (const VerdaleTask &task : m_hub.verdaleTasks()) {
            if (task.id == item.id) {
                m_hub.switchVerdaleLink(sessionLink(task, now));
                return;
            }
        }
        return;
    }
}

} // namespace stillwick
