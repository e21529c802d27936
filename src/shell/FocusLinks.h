#pragma once

#include "planner/VerdaleDeepLink.h"
#include "planner/VerdaleRouter.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

class AppModel;

// The app's focus links once they reach the hub: a link is held until sign-in, refused with a
// notice when it was made for another account, else acted on once the week's list is back,
// asking first before it replaces, moves or ends a running session no one agreed to.
//
// The newest link is the one the user means. A link still waiting for its list when a newer one
// is accepted has had its moment: it is dropped with a log line, so it never rewrites the newer
// one's question, nor asks again once the user has answered that. A question, once up, is
// answered for the link it shows; the answer counts as the newest word. Owned by the hub; main
// thread only.
class FocusLinks : public QObject {
    Q_OBJECT
public:
    explicit FocusLinks(AppModel &hub, QObject *parent = nullptr);
    ~FocusLinks() override;

    // A focus link as it arrives: held while signed out, else judged at once.
    void open(const VerdaleDeepLink::Focus &focus);
    // Judges the link held until sign-in, once signed in, as a new one.
    void replayPending();

    // The link held until sign-in (the newest one).
    const std::optional<VerdaleDeepLink::Focus> &pending() const { return m_pending; }
    // The account signed in when a link for another one was refused: the notice's subject.
    const std::optional<QString> &accountMismatch() const { return m_accountMismatch; }
    void dismissAccountMismatch();

    // The link whose question is up, waiting for the user's answer.
    const std::optional<VerdaleDeepLink::Focus> &awaitingConfirmation() const { return m_awaiting; }
    void confirm();
    void decline();

    // What a focus link would do now, by this week's list as it stands: start on its task, or
    // on its title's route when the list lacks it; end a break first; move the running
    // session's link; or nothing, when its task already runs.
    VerdaleRouter::Action action(const VerdaleDeepLink::Focus &focus) const;

    // The hub's news. A session ended: a question about it is about nothing and goes.
    void sessionEnded();
    // Signed out: the held link and the notice go with the account.
    void signedOut();

Q_SIGNALS:
    void pendingChanged();
    void accountMismatchChanged();
    void awaitingConfirmationChanged();

private:
    // Compares the link's account, asks before replacing a running session, else acts on it.
    void accept(const VerdaleDeepLink::Focus &focus);
    // Puts the link's question up about `session`, the one a yes lets it replace, move or end.
    void ask(const VerdaleDeepLink::Focus &focus, const QUuid &session);
    // Acts on the link once the week's list is current, unless a newer link (`serial` counts
    // them) came meanwhile. It may replace, move or end only the session `agreed` (the one it was
    // opened over, or the one the user said yes about); any other running by then is asked about.
    QCoro::Task<void> actWhenListed(VerdaleDeepLink::Focus focus, std::optional<QUuid> agreed,
                                    quint64 serial);
    void startOnTitle(const VerdaleDeepLink::Focus &focus);
    void setPending(const std::optional<VerdaleDeepLink::Focus> &focus);
    void setAccountMismatch(const std::optional<QString> &email);
    void setAwaiting(const std::optional<VerdaleDeepLink::Focus> &focus);

    AppModel &m_hub;
    std::optional<VerdaleDeepLink::Focus> m_pending;
    std::optional<QString> m_accountMismatch;
    std::optional<VerdaleDeepLink::Focus> m_awaiting;
    // The session the question is about, while it is up.
    std::optional<QUuid> m_askedAbout;
    // The newest accepted link or answer; a link waiting for its list with an older one is dropped.
    quint64 m_newest = 0;
};

} // namespace stillwick
