#pragma once

#include "platform/BrowserBridge.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>

namespace stillwick {

// Browsers in memory, for unit tests and the self-check: windows of tabs, the first window in
// front and its last tab active, answering as the companion extension does.
class FakeBrowserBridge final : public BrowserBridge {
public:
    bool start() override
    {
        ++m_starts;
        return true;
    }
    QCoro::Task<BrowserReply> send(BrowserRequest request) override;
    // A browser runs once a tab was opened in it or it was connected or set running.
    bool isRunning(const QString &browserId) const override
    {
        return m_browsers.contains(browserId) && m_browsers[browserId].running;
    }
    int startCount() const { return m_starts; }

    // Opens a tab in the front window (or in a new front window) and makes it active; returns
    // the tab's id.
    qint64 openTab(const QString &browserId, const QString &url, bool newWindow = false);
    // Shows another address in the tab.
    void navigate(const QString &browserId, qint64 tabId, const QString &url);
    // Windows, front first; each the list of its tabs' addresses.
    QList<QStringList> windows(const QString &browserId) const;
    void setConnected(const QString &browserId, bool connected);
    void setRunning(const QString &browserId, bool running);
    // The next request to that browser (or the next one of that action) fails this way.
    void failNext(const QString &browserId, BrowserReply::Error error, int code = 0,
                  std::optional<BrowserRequest::Action> action = std::nullopt);
    // Runs before each request is answered, as the user may act while a request travels.
    std::function<void(const BrowserRequest &)> beforeAnswer;

    const QList<BrowserRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    struct Tab {
        qint64 id = 0;
        QString url;
    };
    struct Browser {
        bool running = true;
        bool connected = true;
        QList<QList<Tab>> windows; // the active tab is the last of the front window
        std::optional<BrowserReply> nextFailure;
        std::optional<BrowserRequest::Action> failureAction;
    };
    BrowserReply answer(const BrowserRequest &request);

    QMap<QString, Browser> m_browsers;
    QList<BrowserRequest> m_requests;
    int m_starts = 0;
    qint64 m_nextTabId = 1;
};

} // namespace stillwick
