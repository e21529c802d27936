/*
 * Answers requests about a browser's front tab by asking the extensions connected from that
 * browser, one connection for each profile. send() first rules out browsers that are unknown, not
 * running or not connected, then either reads through frontTab() or hands over to closeTab(). A
 * read returns the address with a BrowserTab holding the connection, tab id and address, and a
 * later close has to bring that BrowserTab back. The server is held by reference and must outlive
 * the bridge; its connect and disconnect signals are passed on as extensionsChanged.
 */
#include "ExtensionBrowserBridge.h"

#include "platform/linux/BrowserBridgeServer.h"
#include "platform/linux/BrowserProcesses.h"
#include "platform/linux/Logging.h"

#include <QJsonObject>
#include <QPointer>

namespace stillwick {
namespace {

using Reply = BrowserBridgeServer::Reply;

// Logs the extension's own error text, since the caller receives only a code.
BrowserReply failureOf(const Reply &reply)
{
    qCWarning(lcBrowserBridge, "browser request failed: %s", qPrintable(reply.error));
    switch (reply.status) {
    case Reply::Status::timedOut:
        return BrowserReply::failure(BrowserReply::Error::failed, ExtensionBrowserBridge::noAnswer);
    case Reply::Status::protocolError:
        return BrowserReply::failure(BrowserReply::Error::failed, ExtensionBrowserBridge::protocolBroken);
    case Reply::Status::disconnected:
        return BrowserReply::failure(BrowserReply::Error::failed, ExtensionBrowserBridge::connectionLost);
    // A refusal gets here only from a read, because closeTab() handles its own; ok never does, as
    // both callers pass on failed replies alone.
    case Reply::Status::refused:
    case Reply::Status::ok:
        break;
    }
    return BrowserReply::failure(BrowserReply::Error::failed, ExtensionBrowserBridge::extensionError);
}

// Has three outcomes: a failure, a tab with the connection that showed it, or neither when the
// profiles that answered have no window. The connection means something only together with a tab.
struct FrontTab {
    quint64 connection = 0;
    std::optional<QJsonObject> tab; // nothing when no profile of the browser has a window
    std::optional<Reply> failure;   // set when no extension could answer
};

// Asks every connected profile of the browser; the one whose window has the focus wins, else
// the most recently connected one with a window.
QCoro::Task<FrontTab> frontTab(BrowserBridgeServer &server, QList<BrowserBridgeServer::Extension> extensions)
{
    // The server may be destroyed while a request is awaited, which would leave the reference
    // dangling, so the guard is tested before each further request.
    QPointer<BrowserBridgeServer> guard(&server);
    FrontTab found;
    bool anyAnswer = false;
    QJsonObject request;
    request.insert(QStringLiteral("type"), QStringLiteral("frontTab"));
    // Profiles are asked one after another, so a slow one delays those behind it. The list is the
    // coroutine's own copy: a profile that connects meanwhile is not asked.
    for (const BrowserBridgeServer::Extension &extension : extensions) {
        if (!guard)
            break;
        const Reply reply = co_await server.request(extension.connection, request);
        if (reply.status != Reply::Status::ok) {
            // The first failure is the one reported; later ones are dropped.
            if (!found.failure)
                found.failure = reply;
            continue;
        }
        anyAnswer = true;
        if (!reply.result.value(QLatin1String("window")).toBool())
            continue;
        const bool focused = reply.result.value(QLatin1String("focused")).toBool();
        // The first profile with a window is taken and only a focused one replaces it. With A
        // unfocused, B focused and C behind them, A is taken, B replaces it and C is never asked.
        // With no focus anywhere A stays, so preferring the newest connection depends on the order
        // in which the server lists them.
        if (!found.tab || focused) {
            found.connection = extension.connection;
            found.tab = reply.result;
        }
        if (focused)
            break;
    }
    // One answer outweighs the failures of other profiles, even an answer without a window: if A
    // times out and B has no window, neither tab nor failure is set and send() answers with an
    // empty address.
    if (anyAnswer)
        found.failure.reset();
    co_return found;
}

} // namespace

ExtensionBrowserBridge::ExtensionBrowserBridge(BrowserBridgeServer &server,
                                               std::function<bool(const QString &)> isRunning)
    : m_server(server), m_isRunning(std::move(isRunning))
{
    // Calling an empty std::function would throw, so the default is filled in before any request
    // can use it.
    if (!m_isRunning)
        m_isRunning = [](const QString &browserId) { return BrowserProcesses::isRunning(browserId); };
    // A connection that names no browser is not announced, as there is no id to announce it under.
    const auto announce = [this](const BrowserBridgeServer::Extension &extension) {
        if (!extension.browserId.isEmpty())
            Q_EMIT extensionsChanged(extension.browserId);
    };
    connect(&m_server, &BrowserBridgeServer::extensionConnected, this, announce);
    connect(&m_server, &BrowserBridgeServer::extensionDisconnected, this, announce);
}

bool ExtensionBrowserBridge::start()
{
    if (m_server.isListening())
        return true;
    if (m_server.listen())
        return true;
    qCWarning(lcBrowserBridge, "browsers cannot reach the app: %s", qUtf8Printable(m_server.errorString()));
    return false;
}

// A connected extension already shows that the browser runs, so the other check is made only
// without one.
bool ExtensionBrowserBridge::isRunning(const QString &browserId) const
{
    return !m_server.extensions(browserId).isEmpty() || m_isRunning(browserId);
}

QCoro::Task<BrowserReply> ExtensionBrowserBridge::send(BrowserRequest request)
{
    if (!BrowserProcesses::isKnownBrowser(request.browserId))
        co_return BrowserReply::failure(BrowserReply::Error::unsupported);
    const QList<BrowserBridgeServer::Extension> extensions = m_server.extensions(request.browserId);
    if (extensions.isEmpty()) {
        // Without a connection the running check decides which error it is: the browser runs
        // without the extension, or does not run at all.
        co_return BrowserReply::failure(m_isRunning(request.browserId) ? BrowserReply::Error::notConnected
                                                                       : BrowserReply::Error::notRunning);
    }
    if (request.action == BrowserRequest::Action::closeFrontTab)
        co_return co_await closeTab(request);

    const FrontTab front = co_await frontTab(m_server, extensions);
    if (front.failure)
        co_return failureOf(*front.failure);
    // No window is a successful answer with an empty address and no tab, not a failure.
    if (!front.tab)
        co_return BrowserReply::answer(QString());
    const QString url = front.tab->value(QLatin1String("url")).toString();
    // The id passes through a double, which holds whole numbers exactly up to 2^53.
    const BrowserTab tab{front.connection, qint64(front.tab->value(QLatin1String("tabId")).toDouble()), url};
    co_return BrowserReply::answer(url, tab);
}

QCoro::Task<BrowserReply> ExtensionBrowserBridge::closeTab(BrowserRequest request)
{
    // Only the tab that was read, through the profile that showed it: the extension closes it
    // while it still shows that address in the focused window, and refuses otherwise.
    bool connected = false;
    // The profile may have disconnected since the tab was read. Looking only among the requested
    // browser's connections also keeps a tab read from one browser from being closed by a request
    // that names another.
    for (const BrowserBridgeServer::Extension &extension : m_server.extensions(request.browserId))
        connected = connected || (request.tab && extension.connection == request.tab->profile);
    if (!request.tab || !connected)
        co_return BrowserReply::failure(BrowserReply::Error::noSuchTarget);
    // The address goes along with the id so that the extension can tell whether the tab has moved
    // on since the read.
    const QJsonObject action{{QStringLiteral("type"), QStringLiteral("closeTab")},
                             {QStringLiteral("tabId"), request.tab->id},
                             {QStringLiteral("url"), request.tab->url}};
    const Reply reply = co_await m_server.request(request.tab->profile, action);
    if (reply.status == Reply::Status::ok)
        co_return BrowserReply::answer(reply.result.value(QLatin1String("outcome")).toString());
    if (reply.status == Reply::Status::refused) {
        // The tab went away, shows another address or lost the focus since it was read.
        qCInfo(lcBrowserBridge, "the tab to close was not there: %s", qPrintable(reply.error));
        co_return BrowserReply::failure(BrowserReply::Error::noSuchTarget);
    }
    co_return failureOf(reply);
}

} // namespace stillwick
