/*
 * Answers browser requests from windows and tabs held in memory, which tests change through
 * openTab(), navigate() and the setters. A request is recorded, shown to the beforeAnswer hook and
 * then judged against the state as the hook left it. The checks run in a fixed order: not running,
 * a planned failure, not connected, and only then the tabs themselves.
 */
#include "FakeBrowserBridge.h"

#include <algorithm>

namespace stillwick {
namespace {

// The one profile of each fake browser.
constexpr quint64 profile = 1;

} // namespace

QCoro::Task<BrowserReply> FakeBrowserBridge::send(BrowserRequest request)
{
    // Recorded before the hook runs, so the hook already finds this request at the end of
    // requests().
    m_requests.append(request);
    if (beforeAnswer)
        beforeAnswer(request);
    co_return answer(request);
}

BrowserReply FakeBrowserBridge::answer(const BrowserRequest &request)
{
    auto it = m_browsers.find(request.browserId);
    if (it == m_browsers.end() || !it->running)
        return BrowserReply::failure(BrowserReply::Error::notRunning);
    // A failure planned for one action waits through requests of other actions and is used up by
    // the first match. A browser that is not running returns earlier and leaves the plan in place.
    if (it->nextFailure && (!it->failureAction || *it->failureAction == request.action)) {
        const BrowserReply failure = *it->nextFailure;
        it->nextFailure.reset();
        return failure;
    }
    if (!it->connected)
        return BrowserReply::failure(BrowserReply::Error::notConnected);
    QList<QList<Tab>> &windows = it->windows;
    if (request.action == BrowserRequest::Action::readFrontTab) {
        if (windows.isEmpty() || windows.first().isEmpty())
            return BrowserReply::answer(QString());
        const Tab &front = windows.first().last();
        return BrowserReply::answer(front.url, BrowserTab{profile, front.id, front.url});
    }
    if (windows.isEmpty())
        return BrowserReply::answer(QStringLiteral("no-window"));
    // Only the tab that was read, in the window that has the focus, still showing that address.
    QList<Tab> &front = windows.first();
    // A request without a tab matches nothing, so the search ends at end() and the test below
    // never reads the missing tab.
    const auto tab = std::find_if(front.begin(), front.end(), [&](const Tab &candidate) {
        return request.tab && request.tab->profile == profile && candidate.id == request.tab->id;
    });
    if (tab == front.end() || tab->url != request.tab->url)
        return BrowserReply::failure(BrowserReply::Error::noSuchTarget);
    // The browser's very last tab is blanked and keeps its id, so the window stays. With two
    // windows of one tab each, the front one is removed instead and the other comes to the front.
    if (windows.size() == 1 && front.size() == 1) {
        tab->url = QStringLiteral("about:blank");
        return BrowserReply::answer(QStringLiteral("blanked"));
    }
    front.erase(tab);
    if (front.isEmpty())
        windows.removeFirst();
    return BrowserReply::answer(QStringLiteral("closed"));
}

qint64 FakeBrowserBridge::openTab(const QString &browserId, const QString &url, bool newWindow)
{
    // Must be asked before operator[] below, which inserts the browser. The signal then goes out
    // before the tab is added, so a slot finds a new browser without windows.
    const bool arrived = !m_browsers.contains(browserId);
    Browser &browser = m_browsers[browserId];
    // A browser first seen here comes with its extension connected.
    if (arrived)
        Q_EMIT extensionsChanged(browserId);
    if (newWindow || browser.windows.isEmpty())
        browser.windows.prepend({});
    // One counter serves all browsers and ids are not reused, so the id of a closed tab cannot
    // match a later one.
    const qint64 id = m_nextTabId++;
    browser.windows.first().append({id, url});
    return id;
}

void FakeBrowserBridge::navigate(const QString &browserId, qint64 tabId, const QString &url)
{
    for (QList<Tab> &window : m_browsers[browserId].windows) {
        for (Tab &tab : window) {
            if (tab.id == tabId)
                tab.url = url;
        }
    }
}

QList<QStringList> FakeBrowserBridge::windows(const QString &browserId) const
{
    QList<QStringList> urls;
    for (const QList<Tab> &window : m_browsers.value(browserId).windows) {
        QStringList tabs;
        for (const Tab &tab : window)
            tabs.append(tab.url);
        urls.append(tabs);
    }
    return urls;
}

void FakeBrowserBridge::setConnected(const QString &browserId, bool connected)
{
    // A browser not seen before counts as a change even when connected is true, its default.
    // contains() has to come first, as operator[] would insert the entry.
    const bool changed = !m_browsers.contains(browserId) || m_browsers[browserId].connected != connected;
    m_browsers[browserId].connected = connected;
    if (changed)
        Q_EMIT extensionsChanged(browserId);
}

void FakeBrowserBridge::setRunning(const QString &browserId, bool running)
{
    m_browsers[browserId].running = running;
}

void FakeBrowserBridge::failNext(const QString &browserId, BrowserReply::Error error, int code,
                                 std::optional<BrowserRequest::Action> action)
{
    // Replaces a failure still waiting for this browser, together with its action.
    m_browsers[browserId].nextFailure = BrowserReply::failure(error, code);
    m_browsers[browserId].failureAction = action;
}

} // namespace stillwick
