// Focus links: held until sign-in, compared with the account, asked about before they touch a
// session no one agreed to, and acted on once the week's list is back, newest first.
#include "FocusLinks.h"

#include "planner/PlannerLinks.h"
#include "planner/VerdaleAuth.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/Session.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"

#include <QPointer>
#include <algorithm>

namespace stillwick {

FocusLinks::FocusLinks(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub) {}

FocusLinks::~FocusLinks() = default;

void FocusLinks::open(const VerdaleDeepLink::Focus &focus)
{
    if (!m_hub.verdaleAuth().isSignedIn()) {
        setPending(focus);
        qCInfo(lcApp, "deep link held until sign-in");
        return;
    }
    accept(focus);
}

void FocusLinks::replayPending()
{
    if (!m_hub.verdaleAuth().isSignedIn() || !m_pending)
        return;
    const VerdaleDeepLink::Focus focus = *m_pending;
    setPending(std::nullopt);
    // A held link is judged like a new one: it may have been made for another account.
    accept(focus);
}

void FocusLinks::accept(const VerdaleDeepLink::Focus &focus)
{
    const VerdaleAuth &auth = m_hub.verdaleAuth();
    const std::optional<QString> uid = auth.uid();
    if (focus.uid && uid && *focus.uid != *uid) {
        setAccountMismatch(auth.email());
        qCCritical(lcApp, "deep link is for a different Verdale account");
        return;
    }
    setAccountMismatch(std::nullopt);
    const quint64 serial = ++m_newest;
    const std::optional<Session> &current = m_hub.sessions().currentSession();
    const bool running = current && isActive(current->status);
    // Any web page can open a link without an account: it never ends a session unasked.
    if (!focus.uid && running) {
        ask(focus, current->id);
        return;
    }
    // A link made for this account may act on the session it was opened over, and on no other.
    actWhenListed(focus, running ? std::optional(current->id) : std::nullopt, serial);
}

void FocusLinks::ask(const VerdaleDeepLink::Focus &focus, const QUuid &session)
{
    m_askedAbout = session;
    setAwaiting(focus);
    qCInfo(lcApp, "deep link waits for the user before it replaces the running session");
}

void FocusLinks::confirm()
{
    const std::optional<VerdaleDeepLink::Focus> focus = m_awaiting;
    const std::optional<QUuid> agreed = m_askedAbout;
    setAwaiting(std::nullopt);
    // The user's answer is newer than any link still waiting.
    if (focus)
        actWhenListed(*focus, agreed, ++m_newest);
}

void FocusLinks::decline()
{
    setAwaiting(std::nullopt);
}

void FocusLinks::dismissAccountMismatch()
{
    setAccountMismatch(std::nullopt);
}

void FocusLinks::sessionEnded()
{
    // The question asks whether to replace the running session: once it has ended, the question
    // is about nothing, and answering it would start a link no one confirmed for now.
    if (!m_awaiting)
        return;
    setAwaiting(std::nullopt);
    qCInfo(lcApp, "the focus link's question went with the session it asked about");
}

void FocusLinks::signedOut()
{
    setPending(std::nullopt);
    setAccountMismatch(std::nullopt);
}

QCoro::Task<void> FocusLinks::actWhenListed(VerdaleDeepLink::Focus focus, std::optional<QUuid> agreed,
                                            quint64 serial)
{
    // The list may come back once this object is gone, or once the hub's end has begun and its
    // members are going: the rest then touches neither.
    const QPointer<FocusLinks> self(this);
    AppModel::Ref hub(&m_hub);
    // The week's list as it is now; whether it worked does not matter.
    co_await m_hub.refreshVerdale(true);
    if (!self || !hub)
        co_return;
    if (serial != m_newest) {
        qCInfo(lcApp, "an older focus link was dropped: a newer one came while it waited");
        co_return;
    }
    // The user or the loop may have started a session while the list loaded: the link is judged
    // against the session running now, and asks before it touches one no one agreed to.
    const std::optional<Session> &current = m_hub.sessions().currentSession();
    if (current && isActive(current->status) && current->id != agreed &&
        action(focus).kind != VerdaleRouter::Action::Kind::alreadyRunning) {
        ask(focus, current->id);
        co_return;
    }
    for (const VerdaleTask &task : m_hub.verdaleTasks()) {
        if (task.id == focus.taskID) {
            m_hub.perform(action(focus), sessionLink(task, m_hub.clock().now()));
            co_return;
        }
    }
    qCInfo(lcApp, "deep-linked task is not in this week's list; starting on its title");
    startOnTitle(focus);
}

VerdaleRouter::Action FocusLinks::action(const VerdaleDeepLink::Focus &focus) const
{
    VerdaleRouter::Action chosen;
    const QList<VerdaleTask> &tasks = m_hub.verdaleTasks();
    const auto task = std::find_if(tasks.cbegin(), tasks.cend(),
                                   [&](const VerdaleTask &t) { return t.id == focus.taskID; });
    if (task != tasks.cend()) {
        chosen = m_hub.action(*task);
    } else {
        VerdaleRouter::Target target;
        target.kind = LinkKind::task;
        target.taskID = focus.taskID;
        target.masterID = focus.masterID;
        target.categoryID = focus.categoryID;
        const VerdaleRouter::Route route = VerdaleRouter::route(target, m_hub.preferences().verdaleRouting(),
                                                                m_hub.modes().modes(), std::nullopt);
        chosen = VerdaleRouter::action(target, m_hub.routingCurrent(), route);
    }
    if (focus.minutes)
        chosen = VerdaleRouter::overriding(chosen, *focus.minutes);
    return chosen;
}

void FocusLinks::startOnTitle(const VerdaleDeepLink::Focus &focus)
{
    m_hub.perform(action(focus), sessionLink(focus, m_hub.clock().now()));
}

void FocusLinks::setPending(const std::optional<VerdaleDeepLink::Focus> &focus)
{
    if (m_pending == focus)
        return;
    m_pending = focus;
    Q_EMIT pendingChanged();
}

void FocusLinks::setAccountMismatch(const std::optional<QString> &email)
{
    if (m_accountMismatch == email)
        return;
    m_accountMismatch = email;
    Q_EMIT accountMismatchChanged();
}

void FocusLinks::setAwaiting(const std::optional<VerdaleDeepLink::Focus> &focus)
{
    if (!focus)
        m_askedAbout.reset();
    if (m_awaiting == focus)
        return;
    m_awaiting = focus;
    Q_EMIT awaitingConfirmationChanged();
}

} // namespace stillwick
