#pragma once

#include "blocking/BrowserAccess.h"
#include "blocking/SupportedBrowser.h"
#include "platform/CancelToken.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

class BrowserBridge;
class Clock;
class Workspace;

// Enforces a mode's blocked websites in the front browser: while a supported browser is in
// front it reads the address of the front tab every 1.5 s, and a tab on a blocked website is
// closed (or blanked when it is the browser's last tab) and reported.
class SiteBlocker : public QObject {
    Q_OBJECT
public:
    SiteBlocker(Workspace &workspace, BrowserBridge &bridge, Clock &clock, QObject *parent = nullptr);
    ~SiteBlocker() override;

    // Called with the domain, the browser and whether the tab was closed.
    std::function<void(const QString &, const SupportedBrowser &, bool)> onBlocked;
    // Whether blocking is paused: a blocked tab is then only reported, once.
    std::function<bool()> isPaused = [] { return false; };

    QStringList blockedSites() const { return m_blockedSites; }
    void setBlockedSites(const QStringList &sites) { m_blockedSites = sites; }
    double interval() const { return m_interval; }

    // Watches the browser with that id when it is supported and there is something to block;
    // otherwise stops watching. The browser already watched keeps its running watch.
    void startWatching(const std::optional<QString> &bundleIdentifier);
    void stopWatching();
    std::optional<SupportedBrowser> watchedBrowser() const { return m_watchedBrowser; }

    // The last known access per browser; unknown for one never asked.
    BrowserAccess access(const QString &bundleIdentifier) const;
    // Asks the browser for its front tab once and answers the access that results.
    QCoro::Task<BrowserAccess> probeAccess(SupportedBrowser browser);

    // The front-tab address last handled per browser.
    const QMap<QString, QString> &lastSeenURL() const { return m_lastSeenURL; }
    void clearLastSeenURL() { m_lastSeenURL.clear(); }

    // Sends a request and records its outcome in the access map; nothing on an error.
    QCoro::Task<std::optional<QString>> run(BrowserRequest request, SupportedBrowser browser);

Q_SIGNALS:
    // An extension of that browser connected or went away.
    void extensionsChanged(const QString &browserId);

private:
    // Like run(), with the whole reply.
    QCoro::Task<std::optional<BrowserReply>> request(BrowserRequest browserRequest, SupportedBrowser browser);
    QCoro::Task<> watch(SupportedBrowser browser, CancelToken token);
    QCoro::Task<> check(SupportedBrowser browser, CancelToken token);

    Workspace &m_workspace;
    BrowserBridge &m_bridge;
    Clock &m_clock;
    QMap<QString, BrowserAccess> m_access;
    QMap<QString, QString> m_lastSeenURL;
    std::optional<CancelToken> m_watchToken;
    std::optional<SupportedBrowser> m_watchedBrowser;
    double m_interval = 1.5;
    QStringList m_blockedSites;
};

} // namespace stillwick
