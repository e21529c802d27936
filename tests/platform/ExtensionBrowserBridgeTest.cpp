/*
 * Tests how requests about a browser's front tab go through the bridge to the browser extensions,
 * and how their answers come back as replies. The fixture runs a BrowserBridgeServer on a socket
 * in a temporary folder; fake hosts connect to it, one for each browser profile, and a fake
 * process table settles which browser a host belongs to. That table must be set before the host
 * connects, and the server must be listening by then. A close is given the tab that an earlier
 * read returned, and timeouts run on the fake clock.
 */
#include "platform/linux/ExtensionBrowserBridge.h"

#include "BrowserHostSupport.h"
#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/BrowserBridgeServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using Error = BrowserReply::Error;
using Action = BrowserRequest::Action;

namespace {

// The coroutine starts at once and goes on after the caller drops the task, so a test can start a
// request and answer it by hand. The request is taken by value to live in the coroutine, while the
// bridge and out are references and must still be there when the reply comes.
QCoro::Task<void> sendTo(BrowserBridge &bridge, BrowserRequest request, std::optional<BrowserReply> &out)
{
    out = co_await bridge.send(std::move(request));
}

// One browser profile: its front tab, or no window.
QJsonObject tab(const char *url, int tabId, bool lastTab, bool focused = true)
{
    return {{QStringLiteral("window"), true},
            {QStringLiteral("url"), QString::fromUtf8(url)},
            {QStringLiteral("tabId"), tabId},
            {QStringLiteral("lastTab"), lastTab},
            {QStringLiteral("focused"), focused}};
}

class ExtensionBrowserBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each FakeHost connects to this path, so listening has to succeed before a test makes its
        // first profile.
        path = dir.path() + QStringLiteral("/bridge");
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }

    // A connected extension whose front tab is `front`; it closes what it is asked to close,
    // blanking the last tab as the extension does.
    std::unique_ptr<FakeHost>
    profile(QJsonObject front, const QString &executable = QStringLiteral("/usr/lib/chromium/chromium"))
    {
        // Set before the host exists, so that the server finds this executable when it looks up
        // who connected. A later profile of another browser replaces it.
        processes.browserIs(executable);
        auto host = std::make_unique<FakeHost>(path);
        // The tab is copied into the answer, so the profile goes on showing it even after a close.
        // Any request other than frontTab is taken for a close, and lastTab picks the outcome.
        host->answer = [front](const QJsonObject &request) -> QJsonObject {
            const QString type = request.value(QStringLiteral("type")).toString();
            if (type == QStringLiteral("frontTab"))
                return front;
            return {{QStringLiteral("outcome"), front.value(QStringLiteral("lastTab")).toBool()
                                                    ? QStringLiteral("blanked")
                                                    : QStringLiteral("closed")}};
        };
        // Other profiles may be connected already, so the wait is for one more than before. It
        // ends once the server has taken in both greetings, and the caller can send requests
        // straight away.
        const qsizetype before = server.extensions().size();
        host->send(hostHello());
        host->send(json(extensionHello));
        EXPECT_TRUE(waitUntil([&] { return server.extensions().size() == before + 1; }));
        return host;
    }

    // The reply; a failure with code -1 when none came.
    BrowserReply send(const char *browserId, Action action, std::optional<BrowserTab> tab = std::nullopt)
    {
        std::optional<BrowserReply> reply;
        sendTo(bridge, {QString::fromLatin1(browserId), action, tab}, reply);
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
        return reply.value_or(BrowserReply::failure(Error::failed, -1));
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/bridge-XXXXXX")};
    QString path;
    FakeClock clock;
    FakeProcessTable processes;
    // Declared after the clock and the process table it is built on, and before the bridge that
    // uses it; members are destroyed in reverse, so nothing outlives what it refers to.
    BrowserBridgeServer server{clock, nullptr, processes.root()};
    QStringList running;
    // The list is looked up at each question, so a test may fill it after the bridge is made.
    ExtensionBrowserBridge bridge{server, [this](const QString &id) { return running.contains(id); }};
};

} // namespace

TEST_F(ExtensionBrowserBridgeTest, WithoutOurExtensionABrowserIsNotConnectedOrNotRunning)
{
    // Four outcomes side by side: Chrome runs but has no extension, Brave neither runs nor has
    // one, Konqueror is no browser the bridge supports, and Chromium answers through its extension
    // although it is not in this list.
    running = {QStringLiteral("google-chrome")};
    auto chromium = profile(tab("https://a.test/", 1, false));
    EXPECT_EQ(send("google-chrome", Action::readFrontTab).error, Error::notConnected);
    EXPECT_EQ(send("brave-browser", Action::closeFrontTab).error, Error::notRunning);
    EXPECT_EQ(send("konqueror", Action::readFrontTab).error, Error::unsupported);
    EXPECT_EQ(send("chromium", Action::readFrontTab).value, QStringLiteral("https://a.test/"));
}

// Whoever shows the browsers hears of an extension coming or going, by its browser.
TEST_F(ExtensionBrowserBridgeTest, AnnouncesExtensionsConnectingAndGoing)
{
    QStringList announced;
    QObject::connect(&bridge, &BrowserBridge::extensionsChanged,
                     [&](const QString &browserId) { announced << browserId; });
    auto chromium = profile(tab("https://a.test/", 1, false));
    auto chrome = profile(tab("https://b.test/", 2, false), QStringLiteral("/opt/google/chrome/chrome"));
    // No wait is needed: profile() returns only when the server counts the extension, and the
    // announcement has to have been made by then.
    EXPECT_EQ(announced, (QStringList{QStringLiteral("chromium"), QStringLiteral("google-chrome")}));
    // Destroying the fake host closes its connection. The server notices that later, hence the
    // wait for the third announcement.
    chromium.reset();
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 3; }));
    EXPECT_EQ(announced.last(), QStringLiteral("chromium"));
    EXPECT_EQ(server.extensions(QStringLiteral("chromium")).size(), 0);
}

// Reading names the tab; closing goes to that tab alone, with the address it showed, so the
// extension can refuse when the tab has moved on. The extension blanks the last tab itself.
TEST_F(ExtensionBrowserBridgeTest, ClosesOnlyTheTabThatWasRead)
{
    struct Case {
        QJsonObject front;
        const char *outcome;
    };
    // The same address under two tab ids, so the id in the reply and in the close must come from
    // the tab that was read and not from its address.
    const QList<Case> cases = {
        {tab("https://blocked.test/a", 11, false), "closed"},
        {tab("https://blocked.test/a", 12, true), "blanked"},
    };
    for (const Case &c : cases) {
        auto host = profile(c.front);
        const BrowserReply read = send("chromium", Action::readFrontTab);
        EXPECT_EQ(read.error, Error::none);
        EXPECT_EQ(read.value, QStringLiteral("https://blocked.test/a"));
        ASSERT_TRUE(read.tab.has_value());
        EXPECT_EQ(read.tab->id, c.front.value(QStringLiteral("tabId")).toInteger());
        EXPECT_EQ(read.tab->url, QStringLiteral("https://blocked.test/a"));

        const BrowserReply close = send("chromium", Action::closeFrontTab, read.tab);
        EXPECT_EQ(close.error, Error::none);
        EXPECT_EQ(close.value, QLatin1String(c.outcome));
        // One frontTab and one closeTab: closing does not read the tab again first.
        ASSERT_EQ(host->received.size(), 2);
        // The id is the bridge's own choice and is copied from what arrived. The rest is compared
        // as a whole object, so a field added to or missing from the message fails too.
        EXPECT_EQ(host->received[1],
                  (QJsonObject{{QStringLiteral("id"), host->received[1].value(QStringLiteral("id"))},
                               {QStringLiteral("type"), QStringLiteral("closeTab")},
                               {QStringLiteral("tabId"), c.front.value(QStringLiteral("tabId"))},
                               {QStringLiteral("url"), QStringLiteral("https://blocked.test/a")}}));
        // The profile must be gone before the next case connects, or two Chromium profiles would
        // be there to choose from.
        host->socket.disconnectFromServer();
        ASSERT_TRUE(waitUntil([&] { return server.extensions().isEmpty(); }));
    }

    // No window: nothing is named, and nothing can be closed.
    auto empty = profile(json(R"({"window":false})"));
    const BrowserReply none = send("chromium", Action::readFrontTab);
    EXPECT_EQ(none.value, QString());
    EXPECT_FALSE(none.tab.has_value());
    EXPECT_EQ(send("chromium", Action::closeFrontTab).error, Error::noSuchTarget);
    // Only the read arrived: a close without a tab is turned down before any extension is asked.
    EXPECT_EQ(empty->received.size(), 1);
}

TEST_F(ExtensionBrowserBridgeTest, TheProfileWithTheFocusedWindowIsTheFrontOne)
{
    // The order of connecting matters. Asked newest first, the empty profile reports no window,
    // the focused one ends the search, and this one is not asked. Once the focused one has gone,
    // its window is the only one left and is read although it lacks the focus.
    auto background = profile(tab("https://allowed.test/", 1, false, false));
    auto focused = profile(tab("https://blocked.test/", 2, false, true));
    auto empty = profile(json(R"({"window":false})"));
    const BrowserReply read = send("chromium", Action::readFrontTab);
    EXPECT_EQ(read.value, QStringLiteral("https://blocked.test/"));
    EXPECT_EQ(send("chromium", Action::closeFrontTab, read.tab).value, QStringLiteral("closed"));
    EXPECT_EQ(focused->received.last().value(QStringLiteral("type")).toString(), QStringLiteral("closeTab"));
    // Asked newest first, the search ends at the focused window; the close goes to it alone.
    EXPECT_TRUE(background->received.isEmpty());
    EXPECT_EQ(empty->received.size(), 1);

    // The profile that showed the tab has gone: there is nothing to close, and no other
    // profile is asked.
    focused.reset();
    ASSERT_TRUE(waitUntil([&] { return server.extensions().size() == 2; }));
    EXPECT_EQ(send("chromium", Action::closeFrontTab, read.tab).error, Error::noSuchTarget);
    EXPECT_TRUE(background->received.isEmpty());
    // Without a focused window, the newest profile that has a window is read.
    EXPECT_EQ(send("chromium", Action::readFrontTab).value, QStringLiteral("https://allowed.test/"));
}

TEST_F(ExtensionBrowserBridgeTest, FailuresMapToTheSeamsErrors)
{
    // A reply without the outcome breaks the protocol.
    auto host = profile(tab("https://blocked.test/", 5, false));
    // Reads still work, so a tab can be had for the close; the close alone gets an answer with no
    // outcome in it.
    host->answer = [](const QJsonObject &request) -> QJsonObject {
        return request.value(QStringLiteral("type")) == QStringLiteral("frontTab")
                   ? tab("https://blocked.test/", 5, false)
                   : QJsonObject{};
    };
    const BrowserReply read = send("chromium", Action::readFrontTab);
    const BrowserReply broken = send("chromium", Action::closeFrontTab, read.tab);
    EXPECT_EQ(broken.error, Error::failed);
    EXPECT_EQ(broken.code, ExtensionBrowserBridge::protocolBroken);

    // The tab went away, or shows another address, before the close arrived: the extension
    // refuses.
    auto refusing = profile(tab("https://blocked.test/", 5, false));
    const BrowserReply again = send("chromium", Action::readFrontTab);
    // Without an answer function the host only records requests, which leaves the reply, or the
    // silence, to the test.
    refusing->answer = {};
    std::optional<BrowserReply> reply;
    // The fixture's send() would wait for the reply here, before the test had the chance to write
    // it.
    sendTo(bridge, {QStringLiteral("chromium"), Action::closeFrontTab, again.tab}, reply);
    ASSERT_TRUE(waitUntil([&] { return refusing->received.size() == 2; }));
    // The reply carries the id of the close, the second request received after the read, which is
    // how it is matched to the waiting one.
    refusing->send({{QStringLiteral("type"), QStringLiteral("reply")},
                    {QStringLiteral("id"), refusing->received[1].value(QStringLiteral("id"))},
                    {QStringLiteral("ok"), false},
                    {QStringLiteral("error"), QStringLiteral("the tab shows another address")}});
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->error, Error::noSuchTarget);

    // An extension that does not answer.
    std::optional<BrowserReply> silent;
    sendTo(bridge, {QStringLiteral("chromium"), Action::readFrontTab, std::nullopt}, silent);
    // The request must have gone out before the clock moves, so that its timeout is already
    // counting. Advancing by the whole default timeout then makes the reply due at once, and it is
    // checked without another wait.
    ASSERT_TRUE(waitUntil([&] { return refusing->received.size() == 3; }));
    clock.advance(BrowserBridgeServer::defaultTimeoutSeconds);
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(silent->error, Error::failed);
    // Silence and a malformed answer are both reported as failed; the code is what tells them
    // apart.
    EXPECT_EQ(silent->code, ExtensionBrowserBridge::noAnswer);
}
