#include "blocking/SiteBlocker.h"

#include "LogCapture.h"
#include "platform/fake/FakeBrowserBridge.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWorkspace.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stillwick;
using stillwick::test::LogCapture;

namespace {

struct Report {
    QString domain;
    QString browser;
    bool closed;
    bool operator==(const Report &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Report &r)
{
    return out << r.domain.toStdString() << "@" << r.browser.toStdString()
               << (r.closed ? " closed" : " open");
}

struct SiteFixture : ::testing::Test {
    FakeClock clock;
    FakeWorkspace workspace;
    FakeBrowserBridge bridge;
    SiteBlocker sites{workspace, bridge, clock};
    QList<Report> reports;
    bool paused = false;
    LogCapture log{"stillwick.sites"};

    SiteFixture()
    {
        sites.onBlocked = [this](const QString &domain, const SupportedBrowser &browser, bool closed) {
            reports.append({domain, browser.bundleIdentifier, closed});
        };
        sites.isPaused = [this] { return paused; };
        sites.setBlockedSites({"video.example", "https://www.Forum.example/"});
    }

    // The browser comes to the front and the monitor tells the blocker.
    void bringToFront(const QString &id)
    {
        workspace.activate(id);
        sites.startWatching(id);
    }
};

} // namespace

TEST(SupportedBrowser, TableHoldsChromiumFamilyAndFirefoxByDesktopEntryId)
{
    QStringList ids;
    for (const SupportedBrowser &browser : SupportedBrowser::all()) {
        ids << browser.bundleIdentifier;
        EXPECT_EQ(SupportedBrowser::browser(browser.bundleIdentifier), browser);
        const QJsonObject read = browser.readRequest().toJson();
        EXPECT_EQ(read.value("browser").toString(), browser.bundleIdentifier);
        EXPECT_EQ(read.value("type").toString(), "readFrontTab");
        const QJsonObject close = browser.closeRequest({7, 42, "https://video.example/"}).toJson();
        EXPECT_EQ(close.value("type").toString(), "closeFrontTab");
        EXPECT_EQ(close.value("tab").toObject().value("id").toInteger(), 42);
    }
    EXPECT_EQ(ids, (QStringList{"chromium", "google-chrome", "brave-browser", "microsoft-edge",
                                "vivaldi-stable", "opera", "firefox-esr", "firefox"}));
    EXPECT_EQ(SupportedBrowser::browser("firefox-esr")->extension, SupportedBrowser::Extension::firefox);
    EXPECT_EQ(SupportedBrowser::browser("opera")->extension, SupportedBrowser::Extension::chromium);
    EXPECT_FALSE(SupportedBrowser::browser("org.gnome.Epiphany").has_value());
    EXPECT_FALSE(SupportedBrowser::browser("Chromium").has_value()); // exact
}

TEST_F(SiteFixture, ClosesABlockedTabOnceAndJudgesTheNextTabAfresh)
{
    bridge.openTab("chromium", "https://news.example/");
    bridge.openTab("chromium", "https://music.video.example/watch?v=1");
    bridge.openTab("chromium", "https://music.video.example/watch?v=1");
    bringToFront("chromium");
    // The first check runs at once.
    EXPECT_EQ(reports, (QList<Report>{{"video.example", "chromium", true}}));
    EXPECT_TRUE(log.messages().contains("watching Chromium"));
    EXPECT_TRUE(log.messages().contains("blocked video.example in Chromium"));
    EXPECT_EQ(sites.access("chromium"), BrowserAccess::granted);

    // The same address in the next tab is closed at the next poll, 1.5 s later.
    clock.advance(1.4);
    EXPECT_EQ(reports.size(), 1);
    clock.advance(0.1);
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(bridge.windows("chromium"), (QList<QStringList>{{"https://news.example/"}}));

    // An allowed page is read once per poll and not reported.
    clock.advance(6);
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(sites.lastSeenURL().value("chromium"), "https://news.example/");
}

// The user acts while the close travels: the tab that showed the blocked address is closed, or
// nothing is, never the tab that happens to be in front when the close arrives.
TEST_F(SiteFixture, ClosesTheTabWhoseAddressMatchedNotTheOneInFrontNow)
{
    bridge.openTab("chromium", "https://news.example/");
    bridge.openTab("chromium", "https://video.example/feed");
    bridge.beforeAnswer = [this](const BrowserRequest &request) {
        if (request.action == BrowserRequest::Action::closeFrontTab)
            bridge.openTab("chromium", "https://docs.example/draft");
    };
    bringToFront("chromium");
    EXPECT_EQ(reports, (QList<Report>{{"video.example", "chromium", true}}));
    EXPECT_EQ(bridge.windows("chromium"),
              (QList<QStringList>{{"https://news.example/", "https://docs.example/draft"}}));

    // The blocked tab moved on to an allowed page before the close arrived: it stays.
    const qint64 tab = bridge.openTab("chromium", "https://video.example/clip");
    bridge.beforeAnswer = [&](const BrowserRequest &request) {
        if (request.action == BrowserRequest::Action::closeFrontTab)
            bridge.navigate("chromium", tab, "https://docs.example/other");
    };
    clock.advance(1.5);
    EXPECT_EQ(bridge.windows("chromium"),
              (QList<QStringList>{
                  {"https://news.example/", "https://docs.example/draft", "https://docs.example/other"}}));
    EXPECT_EQ(reports.size(), 2);
    EXPECT_FALSE(reports.last().closed);
}

TEST_F(SiteFixture, TheLastTabIsBlankedAndABlankTabNeverMatches)
{
    bridge.openTab("firefox-esr", "http://old.forum.example/r/x");
    bringToFront("firefox-esr");
    EXPECT_EQ(reports, (QList<Report>{{"forum.example", "firefox-esr", true}}));
    EXPECT_EQ(bridge.windows("firefox-esr"), (QList<QStringList>{{"about:blank"}}));
    clock.advance(3);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(SiteFixture, WhilePausedABlockedTabIsReportedOnceAndLeftOpen)
{
    paused = true;
    bridge.openTab("chromium", "https://video.example/a");
    bringToFront("chromium");
    clock.advance(4.5);
    EXPECT_EQ(reports, (QList<Report>{{"video.example", "chromium", false}}));
    EXPECT_EQ(bridge.windows("chromium").first().size(), 1);
    bridge.openTab("chromium", "https://video.example/b"); // the address changes
    clock.advance(1.5);
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(SiteFixture, WatchesOnlySupportedBrowsersWithSomethingToBlock)
{
    bridge.openTab("org.gnome.Epiphany", "https://video.example/");
    bringToFront("org.gnome.Epiphany");
    EXPECT_FALSE(sites.watchedBrowser().has_value());

    sites.setBlockedSites({});
    bringToFront("chromium");
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    sites.startWatching(std::nullopt);
    clock.advance(5);
    EXPECT_TRUE(bridge.requests().isEmpty());
}

TEST_F(SiteFixture, ReactivatingTheWatchedBrowserKeepsItsWatch)
{
    bridge.openTab("chromium", "https://news.example/");
    bringToFront("chromium");
    clock.advance(0.5);
    bridge.clearRequests();
    sites.startWatching(QStringLiteral("chromium"));
    EXPECT_TRUE(bridge.requests().isEmpty()); // no extra poll
    EXPECT_EQ(sites.lastSeenURL().value("chromium"), "https://news.example/");
    clock.advance(1);
    EXPECT_EQ(bridge.requests().size(), 1);
}

TEST_F(SiteFixture, AnotherAppInFrontStopsTheWatchAtTheNextPoll)
{
    bridge.openTab("chromium", "https://news.example/");
    bringToFront("chromium");
    workspace.activate("org.example.Editor"); // the monitor is not told yet
    clock.advance(1.5);
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    EXPECT_TRUE(log.messages().contains("stopped watching Chromium"));
    bridge.clearRequests();
    clock.advance(10);
    EXPECT_TRUE(bridge.requests().isEmpty());
}

TEST_F(SiteFixture, ATabThatCannotBeClosedIsReportedOpenOnce)
{
    bridge.openTab("chromium", "https://video.example/");
    bridge.failNext("chromium", BrowserReply::Error::failed, 7, BrowserRequest::Action::closeFrontTab);
    bringToFront("chromium");
    EXPECT_EQ(reports, (QList<Report>{{"video.example", "chromium", false}}));
    EXPECT_EQ(sites.access("chromium"), BrowserAccess::failed);
    EXPECT_TRUE(log.messages().contains("Chromium request failed: 7"));
    clock.advance(6); // still in front, never closed or reported again
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(bridge.windows("chromium"), (QList<QStringList>{{"https://video.example/"}}));

    // A browser without a window answers the empty address: nothing happens.
    bridge.setConnected("microsoft-edge", true);
    bringToFront("microsoft-edge");
    clock.advance(3);
    EXPECT_EQ(reports.size(), 1);
    EXPECT_FALSE(sites.lastSeenURL().contains("microsoft-edge"));
}

TEST_F(SiteFixture, BridgeErrorsSetTheAccessState)
{
    struct Case {
        BrowserReply::Error error;
        BrowserAccess access;
        bool stopsWatching;
    };
    const QList<Case> cases = {
        {BrowserReply::Error::notConnected, BrowserAccess::denied, true},
        {BrowserReply::Error::unsupported, BrowserAccess::unsupported, true},
        {BrowserReply::Error::noSuchTarget, BrowserAccess::granted, false},
        {BrowserReply::Error::notRunning, BrowserAccess::notRunning, false},
        {BrowserReply::Error::failed, BrowserAccess::failed, false},
    };
    for (const Case &c : cases) {
        FakeBrowserBridge caseBridge;
        SiteBlocker caseSites(workspace, caseBridge, clock);
        caseSites.setBlockedSites({"video.example"});
        caseBridge.openTab("brave-browser", "https://news.example/");
        caseBridge.failNext("brave-browser", c.error, 3);
        workspace.activate("brave-browser");
        caseSites.startWatching(QStringLiteral("brave-browser"));
        EXPECT_EQ(caseSites.access("brave-browser"), c.access) << int(c.error);
        EXPECT_EQ(!caseSites.watchedBrowser().has_value(), c.stopsWatching) << int(c.error);
        caseSites.stopWatching();
    }
}

TEST_F(SiteFixture, AnUnsupportedBrowserIsNeverWatchedAgainButADeniedOneIs)
{
    bridge.openTab("opera", "https://news.example/");
    bridge.failNext("opera", BrowserReply::Error::unsupported, 1708);
    bringToFront("opera");
    EXPECT_TRUE(log.messages().contains("Opera does not support this (error 1708)"));
    bridge.clearRequests();
    bringToFront("opera");
    EXPECT_TRUE(bridge.requests().isEmpty());

    bridge.openTab("vivaldi-stable", "https://news.example/");
    bridge.setConnected("vivaldi-stable", false);
    bringToFront("vivaldi-stable");
    EXPECT_EQ(sites.access("vivaldi-stable"), BrowserAccess::denied);
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    bridge.setConnected("vivaldi-stable", true);
    bringToFront("vivaldi-stable");
    EXPECT_EQ(sites.watchedBrowser()->bundleIdentifier, "vivaldi-stable");
    EXPECT_EQ(sites.access("vivaldi-stable"), BrowserAccess::granted);
}

TEST_F(SiteFixture, ProbeRecordsGrantedEvenWithoutAnAnswer)
{
    bridge.setConnected("google-chrome", true); // running, no window
    const auto chrome = *SupportedBrowser::browser("google-chrome");
    EXPECT_EQ(QCoro::waitFor(sites.probeAccess(chrome)), BrowserAccess::granted);
    EXPECT_EQ(QCoro::waitFor(sites.probeAccess(*SupportedBrowser::browser("microsoft-edge"))),
              BrowserAccess::notRunning);
    EXPECT_EQ(sites.access("firefox"), BrowserAccess::unknown);
    EXPECT_EQ(browserAccessFromString("notRunning"), BrowserAccess::notRunning);
    EXPECT_FALSE(browserAccessFromString("NotRunning").has_value());
}
