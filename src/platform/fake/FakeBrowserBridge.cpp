#include "FakeBrowserBridge.h"

namespace stillwick {

QCoro::Task<BrowserReply> FakeBrowserBridge::send(BrowserRequest request)
{
    m_requests.append(request);
    co_return answer(request);
}

BrowserReply FakeBrowserBridge::answer(const BrowserRequest &request)
{
    auto it = m_browsers.find(request.browserId);
    if (it == m_browsers.end() || !it->running)
        return BrowserReply::failure(BrowserReply::Error::notRunning);
    if (it->nextFailure && (!it->failureAction || *it->failureAction == request.action)) {
        const BrowserReply failure = *it->nextFailure;
        it->nextFailure.reset();
        return failure;
    }
    if (!it->connected)
        return BrowserReply::failure(BrowserReply::Error::notConnected);
    QList<QStringList> &windows = it->windows;
    if (request.action == BrowserRequest::Action::readFrontTab)
        return BrowserReply::answer(windows.isEmpty() || windows.first().isEmpty() ? QString()
                                                                                   : windows.first().last());
    if (windows.isEmpty())
        return BrowserReply::answer(QStringLiteral("no-window"));
    if (windows.size() == 1 && windows.first().size() == 1) {
        windows.first().last() = QStringLiteral("about:blank");
        return BrowserReply::answer(QStringLiteral("blanked"));
    }
    windows.first().removeLast();
    if (windows.first().isEmpty())
        windows.removeFirst();
    return BrowserReply::answer(QStringLiteral("closed"));
}

void FakeBrowserBridge::openTab(const QString &browserId, const QString &url, bool newWindow)
{
    Browser &browser = m_browsers[browserId];
    if (newWindow || browser.windows.isEmpty())
        browser.windows.prepend({});
    browser.windows.first().append(url);
}

QList<QStringList> FakeBrowserBridge::windows(const QString &browserId) const
{
    return m_browsers.value(browserId).windows;
}

void FakeBrowserBridge::setConnected(const QString &browserId, bool connected)
{
    m_browsers[browserId].connected = connected;
}

void FakeBrowserBridge::setRunning(const QString &browserId, bool running)
{
    m_browsers[browserId].running = running;
}

void FakeBrowserBridge::failNext(const QString &browserId, BrowserReply::Error error, int code,
                                 std::optional<BrowserRequest::Action> action)
{
    m_browsers[browserId].nextFailure = BrowserReply::failure(error, code);
    m_browsers[browserId].failureAction = action;
}

} // namespace stillwick
