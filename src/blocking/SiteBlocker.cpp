/*
 * Polls the front browser for its tab's address and has a tab on a blocked site closed.
 * startWatching() launches the watch() coroutine, which alternates check() and a sleep until its
 * token is cancelled. Traffic to the browser passes through request(), which records the access
 * state that each reply implies and ends the watch when the browser cannot be served. The
 * coroutines can outlive this object, so they hold a QPointer and test it after a co_await before
 * touching members.
 */
#include "SiteBlocker.h"

#include "blocking/Logging.h"
#include "platform/BrowserBridge.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "sessions/SiteMatcher.h"

#include <QPointer>

namespace stillwick {

SiteBlocker::SiteBlocker(Workspace &workspace, BrowserBridge &bridge, Clock &clock, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_bridge(bridge), m_clock(clock)
{
    connect(&m_bridge, &BrowserBridge::extensionsChanged, this, &SiteBlocker::extensionsChanged);
}

SiteBlocker::~SiteBlocker()
{
    // A suspended watch() holds its own copy of the token and learns through it that it has to
    // end.
    if (m_watchToken)
        m_watchToken->cancel();
}

BrowserAccess SiteBlocker::access(const QString &bundleIdentifier) const
{
    return m_access.value(bundleIdentifier, BrowserAccess::unknown);
}

void SiteBlocker::startWatching(const std::optional<QString> &bundleIdentifier)
{
    const std::optional<SupportedBrowser> browser =
        bundleIdentifier ? SupportedBrowser::browser(*bundleIdentifier) : std::nullopt;
    // Unsupported is the one recorded state that bars a watch. Denied, failed and notRunning can
    // change by themselves, so those browsers are tried again.
    if (!browser || m_blockedSites.isEmpty() ||
        access(browser->bundleIdentifier) == BrowserAccess::unsupported) {
        stopWatching();
        return;
    }
    // A restart would read the tab at once instead of waiting out the current interval.
    if (m_watchToken && m_watchedBrowser && m_watchedBrowser->bundleIdentifier == browser->bundleIdentifier)
        return;
    stopWatching();
    m_watchedBrowser = browser;
    qCInfo(lcSites).noquote() << QStringLiteral("watching %1").arg(browser->name);
    // A QCoro task starts running when called, so check() may reach stopWatching() before watch()
    // returns here; the browser and the token must be in place first.
    m_watchToken = CancelToken();
    watch(*browser, *m_watchToken);
}

void SiteBlocker::stopWatching()
{
    if (!m_watchToken)
        return;
    m_watchToken->cancel();
    m_watchToken.reset();
    if (m_watchedBrowser)
        qCInfo(lcSites).noquote() << QStringLiteral("stopped watching %1").arg(m_watchedBrowser->name);
    m_watchedBrowser.reset();
}

// The interval runs from the end of one check to the start of the next, so the checks of one watch
// do not overlap: with 1.5 s and a reply that takes 0.2 s, reads start 1.7 s apart.
QCoro::Task<> SiteBlocker::watch(SupportedBrowser browser, CancelToken token)
{
    QPointer<SiteBlocker> self(this);
    while (self && !token.isCancelled()) {
        co_await check(browser, token);
        if (!self || token.isCancelled())
            co_return;
        co_await m_clock.sleep(m_interval, token);
    }
}

QCoro::Task<> SiteBlocker::check(SupportedBrowser browser, CancelToken token)
{
    // watch() calls this only with a live token, so stopWatching() here ends the watch that is
    // asking.
    const std::optional<RunningApplication> front = m_workspace.frontmostApplication();
    if (!front || front->id != browser.bundleIdentifier) {
        stopWatching();
        co_return;
    }
    QPointer<SiteBlocker> self(this);
    const std::optional<BrowserReply> read = co_await request(browser.readRequest(), browser);
    // A watch stopped meanwhile (another application came to the front) acts no further.
    if (!self || token.isCancelled() || !read || !read->value || read->value->isEmpty())
        co_return;
    const QString url = *read->value;
    if (m_lastSeenURL.value(browser.bundleIdentifier) == url)
        co_return; // each address is handled once until it changes
    // Stored before the match, so a tab that could not be closed is reported once and not at every
    // interval. The same address is judged again only after it changes or clearLastSeenURL() is
    // called, which also holds for one reported during a pause.
    m_lastSeenURL.insert(browser.bundleIdentifier, url);

    const std::optional<QString> domain = SiteMatcher::match(url, m_blockedSites);
    if (!domain)
        co_return;
    if (isPaused && isPaused()) {
        if (onBlocked)
            onBlocked(*domain, browser, false);
        co_return;
    }
    // The tab that showed the address is closed, never whichever tab is in front by now.
    std::optional<QString> answer;
    // Without a tab in the reply there is nothing to close; the answer stays empty, equals neither
    // string below, and the site is reported as not closed.
    if (read->tab) {
        answer = co_await run(browser.closeRequest(*read->tab), browser);
        if (!self)
            co_return;
    }
    if (answer == QLatin1String("closed") || answer == QLatin1String("blanked")) {
        // The next front tab is judged afresh, even when it shows the same address.
        m_lastSeenURL.remove(browser.bundleIdentifier);
        qCInfo(lcSites).noquote() << QStringLiteral("blocked %1 in %2").arg(*domain, browser.name);
        if (onBlocked)
            onBlocked(*domain, browser, true);
    } else if (onBlocked) {
        onBlocked(*domain, browser, false);
    }
}

// A failed request and a reply without a value both come out as nothing.
QCoro::Task<std::optional<QString>> SiteBlocker::run(BrowserRequest browserRequest, SupportedBrowser browser)
{
    const std::optional<BrowserReply> reply = co_await request(std::move(browserRequest), std::move(browser));
    co_return reply ? reply->value : std::nullopt;
}

QCoro::Task<std::optional<BrowserReply>> SiteBlocker::request(BrowserRequest browserRequest,
                                                              SupportedBrowser browser)
{
    QPointer<SiteBlocker> self(this);
    const BrowserReply reply = co_await m_bridge.send(browserRequest);
    if (!self)
        co_return std::nullopt;
    const QString id = browser.bundleIdentifier;
    // Only a reply without error is handed on. NotConnected and unsupported end the watch, while
    // notRunning and failed leave it going, so the next interval tries again.
    switch (reply.error) {
    case BrowserReply::Error::none:
        m_access.insert(id, BrowserAccess::granted);
        co_return std::optional<BrowserReply>(reply);
    case BrowserReply::Error::notConnected:
        m_access.insert(id, BrowserAccess::denied);
        qCCritical(lcSites).noquote()
            << QStringLiteral("no browser extension connected for %1").arg(browser.name);
        stopWatching();
        break;
    case BrowserReply::Error::unsupported:
        m_access.insert(id, BrowserAccess::unsupported);
        qCCritical(lcSites).noquote()
            << QStringLiteral("%1 does not support this (error %2)").arg(browser.name).arg(reply.code);
        stopWatching();
        break;
    case BrowserReply::Error::noSuchTarget:
        // Reaching the browser works; the tab or window asked for was not there.
        m_access.insert(id, BrowserAccess::granted);
        break;
    case BrowserReply::Error::notRunning:
        m_access.insert(id, BrowserAccess::notRunning);
        break;
    case BrowserReply::Error::failed:
        m_access.insert(id, BrowserAccess::failed);
        qCCritical(lcSites).noquote()
            << QStringLiteral("%1 request failed: %2").arg(browser.name).arg(reply.code);
        break;
    }
    co_return std::nullopt;
}

// The address read is dropped: request() has updated the access map by the time run() returns, and
// the answer is looked up there.
QCoro::Task<BrowserAccess> SiteBlocker::probeAccess(SupportedBrowser browser)
{
    QPointer<SiteBlocker> self(this);
    co_await run(browser.readRequest(), browser);
    co_return self ? access(browser.bundleIdentifier) : BrowserAccess::unknown;
}

} // namespace stillwick
