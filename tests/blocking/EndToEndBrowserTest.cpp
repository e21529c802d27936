// The whole road of a blocked website, with nothing faked but the front application: real
// headless browsers with our extension, the stillwick binary as their native-messaging host,
// the app's bridge server and the site blocker's own 1.5 s poll, pages on 127.0.0.1.
#include "BlockingTestSupport.h"
#include "BrowserDrivers.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "blocking/SiteBlocker.h"
#include "blocking/SupportedBrowser.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/BrowserBridgeServer.h"
#include "platform/linux/ExtensionBrowserBridge.h"
#include "platform/linux/NativeHostInstaller.h"
#include "platform/linux/SystemClock.h"
#include "testing/Fixtures.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Starting a browser and its first poll take a few seconds; a slow machine gets more.
constexpr int browserTimeoutMs = 30000;

const QString extensionDir = QStringLiteral(STILLWICK_SOURCE_DIR "/browser-extension");

struct Report {
    QString domain;
    QString browser;
    bool closed = false;
    bool operator==(const Report &) const = default;
};

void PrintTo(const Report &report, std::ostream *out)
{
    *out << report.domain.toStdString() << " in " << report.browser.toStdString()
         << (report.closed ? " closed" : " left open");
}

class EndToEndBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test's browser leaves its temporary files in a folder of its own.
        ASSERT_TRUE(tmp.isValid());
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());

        ASSERT_TRUE(pages.start());
        allowed = pages.url(QStringLiteral("allowed.test"), QStringLiteral("/reading"));
        blocked = pages.url(QStringLiteral("blocked.test"), QStringLiteral("/feed"));
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        // The app's own command registers the host in this test's private home.
        for (const NativeHostInstaller::Outcome &outcome :
             NativeHostInstaller::install(QStringLiteral(STILLWICK_BINARY)))
            ASSERT_NE(outcome.result, NativeHostInstaller::Outcome::Result::failed)
                << outcome.error.toStdString();
        blocker.setBlockedSites({QStringLiteral("blocked.test")});
        blocker.onBlocked = [this](const QString &domain, const SupportedBrowser &browser, bool closed) {
            reports.append({domain, browser.bundleIdentifier, closed});
        };
    }
    void TearDown() override { qputenv("TMPDIR", savedTmp); }

    // Whether the browser really fetched the page from our server (the tab shows the address
    // before the request reaches us).
    bool served(const QString &url) const
    {
        return pages.requested().contains(QString(url).remove(QStringLiteral("http://")));
    }

    std::optional<BrowserAccess> probe(const QString &browserId)
    {
        std::optional<BrowserAccess> access;
        [](SiteBlocker &siteBlocker, SupportedBrowser browser,
           std::optional<BrowserAccess> &out) -> QCoro::Task<void> {
            out = co_await siteBlocker.probeAccess(browser);
        }(blocker, *SupportedBrowser::browser(browserId), access);
        waitUntil([&] { return access.has_value(); }, browserTimeoutMs);
        return access;
    }

    // One request through the bridge, as the site blocker sends it.
    BrowserReply ask(BrowserRequest request)
    {
        std::optional<BrowserReply> reply;
        [](BrowserBridge &to, BrowserRequest r, std::optional<BrowserReply> &out) -> QCoro::Task<void> {
            out = co_await to.send(std::move(r));
        }(bridge, std::move(request), reply);
        waitUntil([&] { return reply.has_value(); }, browserTimeoutMs);
        return reply.value_or(BrowserReply::failure(BrowserReply::Error::failed, -1));
    }

    // Our host's manifest as the app's own command registered it for Chromium.
    static QJsonObject chromiumHostManifest()
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/chromium/NativeMessagingHosts/app.stillwick.stillwick.json");
        const QJsonObject manifest = QJsonDocument::fromJson(readFile(path)).object();
        EXPECT_FALSE(manifest.isEmpty()) << "no host manifest for Chromium at " << path.toStdString();
        return manifest;
    }

    bool extensionConnects(const QString &browserId)
    {
        return waitUntil([&] { return !server.extensions(browserId).isEmpty(); }, browserTimeoutMs);
    }

    QTemporaryDir tmp;
    QByteArray savedTmp;
    HttpPages pages;
    SystemClock clock;
    BrowserBridgeServer server{clock};
    ExtensionBrowserBridge bridge{server};
    FakeWorkspace workspace;
    SiteBlocker blocker{workspace, bridge, clock};
    QList<Report> reports;
    QString allowed;
    QString blocked;
};

} // namespace

TEST_F(EndToEndBrowserTest, ChromiumClosesTheBlockedTabBlanksTheLastOneAndLeavesTheAllowedPage)
{
    const QJsonObject manifest = chromiumHostManifest();
    ASSERT_FALSE(manifest.isEmpty());

    Chromium chromium;
    QString error;
    ASSERT_TRUE(chromium.start(allowed, extensionDir, manifest, &error)) << error.toStdString();
    ASSERT_TRUE(extensionConnects(QStringLiteral("chromium")));
    EXPECT_EQ(server.extensions(QStringLiteral("chromium")).first().browserName, QStringLiteral("Chromium"));

    workspace.activate(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    blocker.startWatching(QStringLiteral("chromium"));
    // The allowed page is read and left alone.
    ASSERT_TRUE(waitUntil([&] { return blocker.lastSeenURL().value(QStringLiteral("chromium")) == allowed; },
                          browserTimeoutMs));
    EXPECT_EQ(blocker.access(QStringLiteral("chromium")), BrowserAccess::granted);
    EXPECT_TRUE(waitUntil([&] { return served(allowed); }));

    // A blocked page in a second tab: the poll closes that tab.
    ASSERT_TRUE(chromium.open(blocked));
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }, browserTimeoutMs));
    EXPECT_EQ(reports.first(), (Report{QStringLiteral("blocked.test"), QStringLiteral("chromium"), true}));
    QList<Chromium::Tab> tabs;
    ASSERT_TRUE(waitUntil([&] { return (tabs = chromium.tabs()).size() == 1; }));
    EXPECT_EQ(tabs.first().url, allowed);

    // The blocked page as the only tab of the only window becomes a blank page: closing it
    // would close the browser.
    blocker.stopWatching();
    ASSERT_TRUE(chromium.open(blocked));
    ASSERT_TRUE(chromium.close(tabs.first().id));
    ASSERT_TRUE(waitUntil([&] {
        tabs = chromium.tabs();
        return tabs.size() == 1 && tabs.first().url == blocked;
    }));
    EXPECT_TRUE(waitUntil([&] { return served(blocked); }));
    blocker.clearLastSeenURL();
    blocker.startWatching(QStringLiteral("chromium"));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }, browserTimeoutMs));
    EXPECT_EQ(reports.last(), (Report{QStringLiteral("blocked.test"), QStringLiteral("chromium"), true}));
    ASSERT_TRUE(waitUntil([&] {
        tabs = chromium.tabs();
        return tabs.size() == 1 && tabs.first().url == QLatin1String("about:blank");
    }));
    // The blank page is read like any other and blocks nothing.
    ASSERT_TRUE(waitUntil(
        [&] {
            return blocker.lastSeenURL().value(QStringLiteral("chromium")) == QStringLiteral("about:blank");
        },
        browserTimeoutMs));
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(blocker.access(QStringLiteral("chromium")), BrowserAccess::granted);
}

// During a session that blocks the site, Chromium starts straight onto a blocked page and
// comes to the front before its extension reaches the app (here the app's socket opens only
// later, while the host keeps knocking): the first poll finds no extension and the watch stops.
// Once the extension connects the page is closed, with no other application coming to the
// front in between.
TEST_F(EndToEndBrowserTest, ChromiumInFrontBeforeItsExtensionConnectsHasItsBlockedPageClosedOnceItDoes)
{
    const QString chromiumId = QStringLiteral("chromium");
    const QJsonObject manifest = chromiumHostManifest();
    ASSERT_FALSE(manifest.isEmpty());
    server.close();
    MonitorRig rig(workspace, bridge, clock);
    FocusMode reading = mode(QStringLiteral("Reading"));
    reading.blockedSites = {QStringLiteral("blocked.test")};
    workspace.activate(QStringLiteral("code"), QStringLiteral("Code"));
    rig.startSession(reading);

    Chromium chromium;
    QString error;
    ASSERT_TRUE(chromium.start(blocked, extensionDir, manifest, &error)) << error.toStdString();
    workspace.activate(chromiumId, QStringLiteral("Chromium"));
    ASSERT_TRUE(
        waitUntil([&] { return rig.sites.access(chromiumId) == BrowserAccess::denied; }, browserTimeoutMs));
    EXPECT_FALSE(rig.sites.watchedBrowser().has_value());
    // The page is open meanwhile.
    EXPECT_TRUE(waitUntil([&] { return served(blocked); }, browserTimeoutMs));
    EXPECT_EQ(chromium.tabs().value(0).url, blocked);

    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    ASSERT_TRUE(extensionConnects(chromiumId));
    QList<Chromium::Tab> tabs;
    EXPECT_TRUE(waitUntil(
        [&] {
            tabs = chromium.tabs();
            return tabs.size() == 1 && tabs.first().url == QLatin1String("about:blank");
        },
        browserTimeoutMs));
    EXPECT_EQ(workspace.frontmostApplication()->id, chromiumId);
    EXPECT_EQ(rig.sites.access(chromiumId), BrowserAccess::granted);
    EXPECT_EQ(rig.distractions(), 1);
    EXPECT_EQ(rig.banner.titles, QStringList{QStringLiteral("blocked.test blocked")});
}

// The user switches tabs between the read and the close: the close reaches the tab that was
// read, and the one now in front stays.
TEST_F(EndToEndBrowserTest, ChromiumClosesTheTabThatWasReadNotTheOneInFrontNow)
{
    const QJsonObject manifest = chromiumHostManifest();
    Chromium chromium;
    QString error;
    ASSERT_TRUE(chromium.start(allowed, extensionDir, manifest, &error)) << error.toStdString();
    ASSERT_TRUE(extensionConnects(QStringLiteral("chromium")));
    QList<Chromium::Tab> tabs;
    ASSERT_TRUE(waitUntil([&] { return (tabs = chromium.tabs()).size() == 1; }));
    const QString allowedTab = tabs.first().id;
    ASSERT_TRUE(chromium.open(blocked));
    EXPECT_TRUE(waitUntil([&] { return served(blocked); }));

    const SupportedBrowser browser = *SupportedBrowser::browser(QStringLiteral("chromium"));
    BrowserReply read;
    ASSERT_TRUE(waitUntil(
        [&] {
            read = ask(browser.readRequest());
            return read.value == blocked;
        },
        browserTimeoutMs));
    ASSERT_TRUE(read.tab.has_value());

    ASSERT_TRUE(chromium.activate(allowedTab));
    ASSERT_TRUE(waitUntil([&] { return ask(browser.readRequest()).value == allowed; }, browserTimeoutMs));
    const BrowserReply close = ask(browser.closeRequest(*read.tab));
    EXPECT_EQ(close.error, BrowserReply::Error::none);
    EXPECT_EQ(close.value, QStringLiteral("closed"));
    ASSERT_TRUE(waitUntil([&] { return (tabs = chromium.tabs()).size() == 1; }));
    EXPECT_EQ(tabs.first().url, allowed);
    EXPECT_EQ(tabs.first().id, allowedTab);

    // The tab that was read is gone now: closing it again touches nothing.
    EXPECT_EQ(ask(browser.closeRequest(*read.tab)).error, BrowserReply::Error::noSuchTarget);
    EXPECT_EQ(chromium.tabs().size(), 1);
}

// The tab moved on to another page between the read and the close: it is left alone.
TEST_F(EndToEndBrowserTest, FirefoxLeavesATabThatShowsAnotherAddressSinceItWasRead)
{
    Firefox firefox;
    QString error;
    ASSERT_TRUE(firefox.start(allowed, &error)) << error.toStdString();
    ASSERT_TRUE(firefox.command(QStringLiteral("Addon:Install"),
                                {{QStringLiteral("path"), extensionDir}, {QStringLiteral("temporary"), true}},
                                &error))
        << error.toStdString();
    ASSERT_TRUE(extensionConnects(QStringLiteral("firefox-esr")));
    const QString tab = firefox.newTab();
    ASSERT_FALSE(tab.isEmpty());
    ASSERT_TRUE(
        firefox.command(QStringLiteral("WebDriver:Navigate"), {{QStringLiteral("url"), blocked}}, &error))
        << error.toStdString();
    const SupportedBrowser browser = *SupportedBrowser::browser(QStringLiteral("firefox-esr"));
    BrowserReply read;
    ASSERT_TRUE(
        waitUntil([&] { return (read = ask(browser.readRequest())).value == blocked; }, browserTimeoutMs));
    ASSERT_TRUE(read.tab.has_value());

    const QString elsewhere = pages.url(QStringLiteral("allowed.test"), QStringLiteral("/elsewhere"));
    ASSERT_TRUE(
        firefox.command(QStringLiteral("WebDriver:Navigate"), {{QStringLiteral("url"), elsewhere}}, &error))
        << error.toStdString();
    EXPECT_EQ(ask(browser.closeRequest(*read.tab)).error, BrowserReply::Error::noSuchTarget);
    EXPECT_EQ(firefox.handles().size(), 2);
    EXPECT_EQ(firefox.urlOf(tab), elsewhere);

    // Back on the blocked page and read again: now it is closed.
    ASSERT_TRUE(
        firefox.command(QStringLiteral("WebDriver:Navigate"), {{QStringLiteral("url"), blocked}}, &error))
        << error.toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return (read = ask(browser.readRequest())).value == blocked; }, browserTimeoutMs));
    EXPECT_EQ(ask(browser.closeRequest(*read.tab)).value, QStringLiteral("closed"));
    EXPECT_TRUE(waitUntil([&] { return firefox.handles().size() == 1; }));
}

TEST_F(EndToEndBrowserTest, FirefoxClosesTheBlockedTabBlanksTheLastOneAndLeavesTheAllowedPage)
{
    // Inside its own process namespace the test knows that no other Firefox runs, once the
    // content processes of an earlier test's Firefox have gone.
    if (qgetenv("STILLWICK_ISOLATED") == "inside") {
        EXPECT_TRUE(waitUntil([&] {
            return probe(QStringLiteral("firefox-esr")) == BrowserAccess::notRunning;
        })) << "a Firefox is still running";
    }
    Firefox firefox;
    QString error;
    ASSERT_TRUE(firefox.start(allowed, &error)) << error.toStdString();
    // Running without our extension: the user's part is to add it.
    EXPECT_EQ(probe(QStringLiteral("firefox-esr")), BrowserAccess::denied);
    // Our unsigned extension, installed the way a developer tries it: as a temporary add-on.
    ASSERT_TRUE(firefox.command(QStringLiteral("Addon:Install"),
                                {{QStringLiteral("path"), extensionDir}, {QStringLiteral("temporary"), true}},
                                &error))
        << error.toStdString();
    ASSERT_TRUE(extensionConnects(QStringLiteral("firefox-esr")));
    EXPECT_EQ(server.extensions(QStringLiteral("firefox-esr")).first().browserName,
              QStringLiteral("Firefox"));

    workspace.activate(QStringLiteral("firefox-esr"), QStringLiteral("Firefox"));
    blocker.startWatching(QStringLiteral("firefox-esr"));
    ASSERT_TRUE(
        waitUntil([&] { return blocker.lastSeenURL().value(QStringLiteral("firefox-esr")) == allowed; },
                  browserTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return served(allowed); }));
    const QStringList first = firefox.handles();
    ASSERT_EQ(first.size(), 1);
    const QString allowedTab = first.first();

    // The navigation may be cut short by the tab closing under it.
    ASSERT_FALSE(firefox.newTab().isEmpty());
    firefox.command(QStringLiteral("WebDriver:Navigate"), {{QStringLiteral("url"), blocked}});
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }, browserTimeoutMs));
    EXPECT_EQ(reports.first(), (Report{QStringLiteral("blocked.test"), QStringLiteral("firefox-esr"), true}));
    ASSERT_TRUE(waitUntil([&] { return firefox.handles() == QStringList{allowedTab}; }));
    EXPECT_EQ(firefox.urlOf(allowedTab), allowed);

    // The blocked page alone in the browser.
    blocker.stopWatching();
    const QString onlyTab = firefox.newTab();
    ASSERT_TRUE(
        firefox.command(QStringLiteral("WebDriver:Navigate"), {{QStringLiteral("url"), blocked}}, &error))
        << error.toStdString();
    ASSERT_TRUE(firefox.command(QStringLiteral("WebDriver:SwitchToWindow"),
                                {{QStringLiteral("handle"), allowedTab}, {QStringLiteral("focus"), true}}));
    ASSERT_TRUE(firefox.command(QStringLiteral("WebDriver:CloseWindow")));
    ASSERT_TRUE(firefox.command(QStringLiteral("WebDriver:SwitchToWindow"),
                                {{QStringLiteral("handle"), onlyTab}, {QStringLiteral("focus"), true}}));
    ASSERT_EQ(firefox.handles(), QStringList{onlyTab});
    EXPECT_TRUE(waitUntil([&] { return served(blocked); }));
    blocker.clearLastSeenURL();
    blocker.startWatching(QStringLiteral("firefox-esr"));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }, browserTimeoutMs));
    EXPECT_EQ(reports.last(), (Report{QStringLiteral("blocked.test"), QStringLiteral("firefox-esr"), true}));
    ASSERT_TRUE(waitUntil([&] { return firefox.urlOf(onlyTab) == QLatin1String("about:blank"); }));
    EXPECT_EQ(firefox.handles(), QStringList{onlyTab});
    EXPECT_EQ(blocker.access(QStringLiteral("firefox-esr")), BrowserAccess::granted);
}
