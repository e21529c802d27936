/*
 * Tests SiteBlocker with fakes for the workspace, the browser bridge and the clock, so no real
 * browser or real waiting is involved. A test opens tabs in the bridge and brings a browser to the
 * front; startWatching makes the first check at once, and moving the clock by 1.5 s makes the next
 * one. The outcome is read from the collected reports, the tabs left in the bridge, the requests
 * it received and the captured log.
 */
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

// One onBlocked call, with the browser reduced to its identifier so that expected lists can be
// written as plain values.
struct Report {
    QString domain;
    QString browser;
    bool closed;
    // Comparing whole lists of reports checks their number and order too, so a repeated report
    // fails a test.
    bool operator==(const Report &) const = default;
};

// GoogleTest finds this by argument type and prints, for example, video.example@chromium closed
// when a comparison fails.
std::ostream &operator<<(std::ostream &out, const Report &r)
{
    return out << r.domain.toStdString() << "@" << r.browser.toStdString()
               << (r.closed ? " closed" : " open");
}

struct SiteFixture : ::testing::Test {
    FakeClock clock;
    FakeWorkspace workspace;
    FakeBrowserBridge bridge;
    // Declared after the three fakes it is given, so it is built after them and destroyed before
    // them.
    SiteBlocker sites{workspace, bridge, clock};
    QList<Report> reports;
    bool paused = false;
    LogCapture log{"stillwick.sites"};

    SiteFixture()
    {
        sites.onBlocked = [this](const QString &domain, const SupportedBrowser &browser, bool closed) {
            reports.append({domain, browser.bundleIdentifier, closed});
        };
        // Reads the member at each call, so a test changes the answer just by setting paused.
        sites.isPaused = [this] { return paused; };
        // The second entry is a whole address with a scheme, www and a capital letter. The tests
        // expect it to block old.forum.example and to be reported as forum.example.
        sites.setBlockedSites(
            {QStringLiteral("video.example"), QStringLiteral("https://www.Forum.example/")});
    }

    // The browser comes to the front and the monitor tells the blocker.
    void bringToFront(const QString &id)
    {
        // The workspace must show the browser in front before the watch starts: the first check
        // runs inside startWatching, and a watch ends when a poll finds another application in
        // front.
        workspace.activate(id);
        sites.startWatching(id);
    }
};

} // namespace

// Checks each table entry against its own lookup and request JSON, then the whole table in order,
// so adding, removing or moving a browser means changing both lists below.
TEST(SupportedBrowser, TableHoldsChromiumFamilyAndFirefoxByDesktopEntryId)
{
    QStringList ids;
    QStringList names;
    for (const SupportedBrowser &browser : SupportedBrowser::all()) {
        ids << browser.bundleIdentifier;
        names << browser.name;
        // An empty optional never equals a value, so this fails both when the lookup finds nothing
        // and when it finds another entry with the same identifier.
        EXPECT_EQ(SupportedBrowser::browser(browser.bundleIdentifier), browser);
        const QJsonObject read = browser.readRequest().toJson();
        EXPECT_EQ(read.value(QStringLiteral("browser")).toString(), browser.bundleIdentifier);
        EXPECT_EQ(read.value(QStringLiteral("type")).toString(), QStringLiteral("readFrontTab"));
        // The 42 is the tab id and has to come back as tab.id in the JSON, because a close request
        // names its tab.
        const QJsonObject close =
            browser.closeRequest({7, 42, QStringLiteral("https://video.example/")}).toJson();
        EXPECT_EQ(close.value(QStringLiteral("type")).toString(), QStringLiteral("closeFrontTab"));
        EXPECT_EQ(close.value(QStringLiteral("tab")).toObject().value(QStringLiteral("id")).toInteger(), 42);
    }
    // The parentheses are needed: the preprocessor does not treat braces as grouping and would
    // split the list into macro arguments at its commas.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("chromium"), QStringLiteral("google-chrome"),
                                QStringLiteral("brave-browser"), QStringLiteral("microsoft-edge"),
                                QStringLiteral("vivaldi-stable"), QStringLiteral("opera"),
                                QStringLiteral("firefox-esr"), QStringLiteral("firefox")}));
    // Names title the rows of Settings and Diagnostics, where each must be told apart.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Chromium"), QStringLiteral("Chrome"), QStringLiteral("Brave"),
                           QStringLiteral("Edge"), QStringLiteral("Vivaldi"), QStringLiteral("Opera"),
                           QStringLiteral("Firefox ESR"), QStringLiteral("Firefox")}));
    EXPECT_EQ(SupportedBrowser::browser(QStringLiteral("firefox-esr"))->extension,
              SupportedBrowser::Extension::firefox);
    EXPECT_EQ(SupportedBrowser::browser(QStringLiteral("opera"))->extension,
              SupportedBrowser::Extension::chromium);
    EXPECT_FALSE(SupportedBrowser::browser(QStringLiteral("org.gnome.Epiphany")).has_value());
    EXPECT_FALSE(SupportedBrowser::browser(QStringLiteral("Chromium")).has_value()); // exact
}

// A tab opened later is in front of the earlier ones, so the two blocked tabs are met first and
// the news tab is left at the end. The subdomain music.video.example is caught by the entry
// video.example, and the report names the entry, not the host.
TEST_F(SiteFixture, ClosesABlockedTabOnceAndJudgesTheNextTabAfresh)
{
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://news.example/"));
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://music.video.example/watch?v=1"));
    // The same address twice on purpose: a successful close must make the blocker forget it, or
    // the second tab would pass as already reported.
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://music.video.example/watch?v=1"));
    bringToFront(QStringLiteral("chromium"));
    // The first check runs at once.
    EXPECT_EQ(reports, (QList<Report>{{QStringLiteral("video.example"), QStringLiteral("chromium"), true}}));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("watching Chromium")));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("blocked video.example in Chromium")));
    EXPECT_EQ(sites.access(QStringLiteral("chromium")), BrowserAccess::granted);

    // The same address in the next tab is closed at the next poll, 1.5 s later.
    clock.advance(1.4);
    // At 1.4 s the next poll is not due yet; the further 0.1 s makes it 1.5 s and the second tab
    // goes.
    EXPECT_EQ(reports.size(), 1);
    clock.advance(0.1);
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{{QStringLiteral("https://news.example/")}}));

    // An allowed page is read once per poll and not reported.
    clock.advance(6);
    // Six seconds hold four more polls, all of which find the news page.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(sites.lastSeenURL().value(QStringLiteral("chromium")), QStringLiteral("https://news.example/"));
}

// The user acts while the close travels: the tab that showed the blocked address is closed, or
// nothing is, never the tab that happens to be in front when the close arrives.
TEST_F(SiteFixture, ClosesTheTabWhoseAddressMatchedNotTheOneInFrontNow)
{
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://news.example/"));
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/feed"));
    // The hook runs when a request reaches the bridge and before it is answered. It acts on the
    // close only, so the read before it still finds the feed page in front.
    bridge.beforeAnswer = [this](const BrowserRequest &request) {
        if (request.action == BrowserRequest::Action::closeFrontTab)
            bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://docs.example/draft"));
    };
    bringToFront(QStringLiteral("chromium"));
    EXPECT_EQ(reports, (QList<Report>{{QStringLiteral("video.example"), QStringLiteral("chromium"), true}}));
    // The draft was in front when the close arrived, yet the feed tab went, because the request
    // carries the tab that was read.
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{
                  {QStringLiteral("https://news.example/"), QStringLiteral("https://docs.example/draft")}}));

    // The blocked tab moved on to an allowed page before the close arrived: it stays.
    const qint64 tab =
        bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/clip"));
    // Replaces the first hook, so no further draft tab is opened. The tab id stays the same here
    // and only its address changes, which is why the id alone is not enough to decide on closing.
    bridge.beforeAnswer = [&](const BrowserRequest &request) {
        if (request.action == BrowserRequest::Action::closeFrontTab)
            bridge.navigate(QStringLiteral("chromium"), tab, QStringLiteral("https://docs.example/other"));
    };
    clock.advance(1.5);
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{{QStringLiteral("https://news.example/"),
                                   QStringLiteral("https://docs.example/draft"),
                                   QStringLiteral("https://docs.example/other")}}));
    // The blocked page was seen, so it is still reported, but with closed false because the tab
    // stayed.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_FALSE(reports.last().closed);
}

// When the blocked tab is the only one, it ends up on about:blank instead of disappearing, and the
// report still says closed.
TEST_F(SiteFixture, TheLastTabIsBlankedAndABlankTabNeverMatches)
{
    bridge.openTab(QStringLiteral("firefox-esr"), QStringLiteral("http://old.forum.example/r/x"));
    bringToFront(QStringLiteral("firefox-esr"));
    EXPECT_EQ(reports,
              (QList<Report>{{QStringLiteral("forum.example"), QStringLiteral("firefox-esr"), true}}));
    EXPECT_EQ(bridge.windows(QStringLiteral("firefox-esr")),
              (QList<QStringList>{{QStringLiteral("about:blank")}}));
    // Two more polls read about:blank, which matches no blocked site.
    clock.advance(3);
    EXPECT_EQ(reports.size(), 1);
}

// The first check and three polls (4.5 s at 1.5 s each) see the same address and give one report.
// What is remembered is the full address, not the site: going from /a to /b on the same site is
// reported again.
TEST_F(SiteFixture, WhilePausedABlockedTabIsReportedOnceAndLeftOpen)
{
    paused = true;
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/a"));
    bringToFront(QStringLiteral("chromium"));
    clock.advance(4.5);
    EXPECT_EQ(reports, (QList<Report>{{QStringLiteral("video.example"), QStringLiteral("chromium"), false}}));
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")).first().size(), 1);
    bridge.openTab(QStringLiteral("chromium"),
                   QStringLiteral("https://video.example/b")); // the address changes
    clock.advance(1.5);
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(SiteFixture, WatchesOnlySupportedBrowsersWithSomethingToBlock)
{
    // The tab shows a blocked site, so the missing table entry for this browser is the only reason
    // not to watch it.
    bridge.openTab(QStringLiteral("org.gnome.Epiphany"), QStringLiteral("https://video.example/"));
    bringToFront(QStringLiteral("org.gnome.Epiphany"));
    EXPECT_FALSE(sites.watchedBrowser().has_value());

    // Now the browser is supported but the list is empty, which must prevent the watch just as
    // well.
    sites.setBlockedSites({});
    bringToFront(QStringLiteral("chromium"));
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    sites.startWatching(std::nullopt);
    clock.advance(5);
    // Covers every step above: neither a first check nor a poll during the 5 s reached the bridge.
    EXPECT_TRUE(bridge.requests().isEmpty());
}

TEST_F(SiteFixture, ReactivatingTheWatchedBrowserKeepsItsWatch)
{
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://news.example/"));
    bringToFront(QStringLiteral("chromium"));
    clock.advance(0.5);
    // Drops the read of the first check, so that the counts below hold later requests only.
    bridge.clearRequests();
    sites.startWatching(QStringLiteral("chromium"));
    EXPECT_TRUE(bridge.requests().isEmpty()); // no extra poll
    EXPECT_EQ(sites.lastSeenURL().value(QStringLiteral("chromium")), QStringLiteral("https://news.example/"));
    // The poll stays due 1.5 s after the first check: 0.5 s and 1 s make one request. Had the
    // second startWatching restarted the timer, the poll would come at 2 s and the count would be
    // 0.
    clock.advance(1);
    EXPECT_EQ(bridge.requests().size(), 1);
}

// The poll itself looks at the workspace, so the watch ends even if nobody calls startWatching or
// stopWatching after the switch.
TEST_F(SiteFixture, AnotherAppInFrontStopsTheWatchAtTheNextPoll)
{
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://news.example/"));
    bringToFront(QStringLiteral("chromium"));
    workspace.activate(QStringLiteral("org.example.Editor")); // the monitor is not told yet
    clock.advance(1.5);
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("stopped watching Chromium")));
    bridge.clearRequests();
    // A watch still running would have polled six times in these 10 s.
    clock.advance(10);
    EXPECT_TRUE(bridge.requests().isEmpty());
}

TEST_F(SiteFixture, ATabThatCannotBeClosedIsReportedOpenOnce)
{
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/"));
    // Only the close fails; the read before it succeeds, so the blocker knows the address and has
    // something to report. The 7 is the error code that turns up in the log line below.
    bridge.failNext(QStringLiteral("chromium"), BrowserReply::Error::failed, 7,
                    BrowserRequest::Action::closeFrontTab);
    bringToFront(QStringLiteral("chromium"));
    EXPECT_EQ(reports, (QList<Report>{{QStringLiteral("video.example"), QStringLiteral("chromium"), false}}));
    EXPECT_EQ(sites.access(QStringLiteral("chromium")), BrowserAccess::failed);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Chromium request failed: 7")));
    // Four polls find the same address again. It counts as dealt with although the close failed,
    // so there is neither a second attempt nor a second report.
    clock.advance(6); // still in front, never closed or reported again
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{{QStringLiteral("https://video.example/")}}));

    // A browser without a window answers the empty address: nothing happens.
    bridge.setConnected(QStringLiteral("microsoft-edge"), true);
    // Connected without an opened tab, so the read succeeds but gives no address, and no last seen
    // address is stored for it.
    bringToFront(QStringLiteral("microsoft-edge"));
    clock.advance(3);
    EXPECT_EQ(reports.size(), 1);
    EXPECT_FALSE(sites.lastSeenURL().contains(QStringLiteral("microsoft-edge")));
}

// Two of the errors end the watch, because the browser cannot be reached or cannot answer; the
// other three may pass, so polling goes on. A missing target still counts as granted: the browser
// did answer.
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
        // Each case gets its own bridge and blocker, so an access state or a browser remembered as
        // unsupported does not carry over to the next one.
        FakeBrowserBridge caseBridge;
        SiteBlocker caseSites(workspace, caseBridge, clock);
        caseSites.setBlockedSites({QStringLiteral("video.example")});
        // An allowed page, so no close request follows and the access state comes from the read
        // alone.
        caseBridge.openTab(QStringLiteral("brave-browser"), QStringLiteral("https://news.example/"));
        caseBridge.failNext(QStringLiteral("brave-browser"), c.error, 3);
        workspace.activate(QStringLiteral("brave-browser"));
        caseSites.startWatching(QStringLiteral("brave-browser"));
        EXPECT_EQ(caseSites.access(QStringLiteral("brave-browser")), c.access) << int(c.error);
        EXPECT_EQ(!caseSites.watchedBrowser().has_value(), c.stopsWatching) << int(c.error);
        // The clock is the fixture's and outlives this blocker, so the watch is ended before the
        // blocker and its bridge go out of scope.
        caseSites.stopWatching();
    }
}

// Unsupported is remembered, so coming to the front again sends no request at all. Denied is tried
// afresh each time, since the connection can be made later.
TEST_F(SiteFixture, AnUnsupportedBrowserIsNeverWatchedAgainButADeniedOneIs)
{
    bridge.openTab(QStringLiteral("opera"), QStringLiteral("https://news.example/"));
    bridge.failNext(QStringLiteral("opera"), BrowserReply::Error::unsupported, 1708);
    bringToFront(QStringLiteral("opera"));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Opera does not support this (error 1708)")));
    bridge.clearRequests();
    bringToFront(QStringLiteral("opera"));
    EXPECT_TRUE(bridge.requests().isEmpty());

    bridge.openTab(QStringLiteral("vivaldi-stable"), QStringLiteral("https://news.example/"));
    bridge.setConnected(QStringLiteral("vivaldi-stable"), false);
    bringToFront(QStringLiteral("vivaldi-stable"));
    EXPECT_EQ(sites.access(QStringLiteral("vivaldi-stable")), BrowserAccess::denied);
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    // Nothing resets the blocker here; coming to the front once more is enough to turn denied into
    // granted.
    bridge.setConnected(QStringLiteral("vivaldi-stable"), true);
    bringToFront(QStringLiteral("vivaldi-stable"));
    EXPECT_EQ(sites.watchedBrowser()->bundleIdentifier, QStringLiteral("vivaldi-stable"));
    EXPECT_EQ(sites.access(QStringLiteral("vivaldi-stable")), BrowserAccess::granted);
}

// Being reachable is what counts for a probe: Chrome has no window and so no address to give, yet
// is granted. Edge was never connected and has no tab, which gives notRunning, not denied.
TEST_F(SiteFixture, ProbeRecordsGrantedEvenWithoutAnAnswer)
{
    bridge.setConnected(QStringLiteral("google-chrome"), true); // running, no window
    const auto chrome = *SupportedBrowser::browser(QStringLiteral("google-chrome"));
    EXPECT_EQ(QCoro::waitFor(sites.probeAccess(chrome)), BrowserAccess::granted);
    EXPECT_EQ(QCoro::waitFor(sites.probeAccess(*SupportedBrowser::browser(QStringLiteral("microsoft-edge")))),
              BrowserAccess::notRunning);
    // Never watched and never probed, so nothing is known about it.
    EXPECT_EQ(sites.access(QStringLiteral("firefox")), BrowserAccess::unknown);
    // The conversion from text is case-sensitive, and an unknown text gives an empty optional, not
    // a default state.
    EXPECT_EQ(browserAccessFromString(QStringLiteral("notRunning")), BrowserAccess::notRunning);
    EXPECT_FALSE(browserAccessFromString(QStringLiteral("NotRunning")).has_value());
}
