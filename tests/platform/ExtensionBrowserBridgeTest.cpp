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

QCoro::Task<void> sendTo(BrowserBridge &bridge, BrowserRequest request, std::optional<BrowserReply> &out)
{
    out = co_await bridge.send(std::move(request));
}

// One browser profile: its front tab, or no window.
QJsonObject tab(const char *url, int tabId, bool lastTab, bool focused = true)
{
    return {{"window", true}, {"url", url}, {"tabId", tabId}, {"lastTab", lastTab}, {"focused", focused}};
}

class ExtensionBrowserBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path() + QStringLiteral("/bridge");
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }

    // A connected extension whose front tab is `front`; close and blank requests succeed.
    std::unique_ptr<FakeHost> profile(QJsonObject front,
                                      const QString &executable = "/usr/lib/chromium/chromium")
    {
        auto host = std::make_unique<FakeHost>(path);
        host->answer = [front](const QJsonObject &request) -> QJsonObject {
            const QString type = request.value("type").toString();
            if (type == "frontTab")
                return front;
            return {{"outcome", type == "closeTab" ? "closed" : "blanked"}};
        };
        const qsizetype before = server.extensions().size();
        host->send(hostHello(executable));
        host->send(json(extensionHello));
        EXPECT_TRUE(waitUntil([&] { return server.extensions().size() == before + 1; }));
        return host;
    }

    // The reply; a failure with code -1 when none came.
    std::optional<BrowserReply> send(const char *browserId, Action action)
    {
        std::optional<BrowserReply> reply;
        sendTo(bridge, {QString::fromLatin1(browserId), action}, reply);
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
        return reply.value_or(BrowserReply::failure(Error::failed, -1));
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/bridge-XXXXXX")};
    QString path;
    FakeClock clock;
    BrowserBridgeServer server{clock};
    QStringList running;
    ExtensionBrowserBridge bridge{server, [this](const QString &id) { return running.contains(id); }};
};

} // namespace

TEST_F(ExtensionBrowserBridgeTest, WithoutOurExtensionABrowserIsNotConnectedOrNotRunning)
{
    running = {"google-chrome"};
    auto chromium = profile(tab("https://a.test/", 1, false));
    EXPECT_EQ(send("google-chrome", Action::readFrontTab)->error, Error::notConnected);
    EXPECT_EQ(send("brave-browser", Action::closeFrontTab)->error, Error::notRunning);
    EXPECT_EQ(send("konqueror", Action::readFrontTab)->error, Error::unsupported);
    EXPECT_EQ(send("chromium", Action::readFrontTab)->value, QStringLiteral("https://a.test/"));
}

TEST_F(ExtensionBrowserBridgeTest, ClosesTheFrontTabOrBlanksTheLastOne)
{
    struct Case {
        QJsonObject front;
        Action action;
        std::optional<QString> answer;
        const char *sent; // the second request, if any
    };
    const QList<Case> cases = {
        {tab("https://blocked.test/a", 11, false), Action::readFrontTab, "https://blocked.test/a", nullptr},
        {json(R"({"window":false})"), Action::readFrontTab, "", nullptr},
        {tab("https://blocked.test/a", 11, false), Action::closeFrontTab, "closed", "closeTab"},
        {tab("https://blocked.test/a", 12, true), Action::closeFrontTab, "blanked", "blankTab"},
        {json(R"({"window":false})"), Action::closeFrontTab, "no-window", nullptr},
    };
    for (const Case &c : cases) {
        auto host = profile(c.front);
        const std::optional<BrowserReply> reply = send("chromium", c.action);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->error, Error::none);
        EXPECT_EQ(reply->value, c.answer);
        if (c.sent) {
            ASSERT_EQ(host->received.size(), 2);
            EXPECT_EQ(host->received[1].value("type").toString(), QLatin1String(c.sent));
            EXPECT_EQ(host->received[1].value("tabId"), c.front.value("tabId"));
        } else {
            EXPECT_EQ(host->received.size(), 1);
        }
        host->socket.disconnectFromServer();
        ASSERT_TRUE(waitUntil([&] { return server.extensions().isEmpty(); }));
    }
}

TEST_F(ExtensionBrowserBridgeTest, TheProfileWithTheFocusedWindowIsTheFrontOne)
{
    auto background = profile(tab("https://allowed.test/", 1, false, false));
    auto focused = profile(tab("https://blocked.test/", 2, false, true));
    auto empty = profile(json(R"({"window":false})"));
    EXPECT_EQ(send("chromium", Action::readFrontTab)->value, QStringLiteral("https://blocked.test/"));
    EXPECT_EQ(send("chromium", Action::closeFrontTab)->value, QStringLiteral("closed"));
    EXPECT_EQ(focused->received.last().value("type").toString(), QStringLiteral("closeTab"));
    // Asked newest first, the search ends at the focused window.
    EXPECT_TRUE(background->received.isEmpty());
    EXPECT_EQ(empty->received.size(), 2);

    // Without a focused window, the newest profile that has a window.
    focused.reset();
    ASSERT_TRUE(waitUntil([&] { return server.extensions().size() == 2; }));
    EXPECT_EQ(send("chromium", Action::readFrontTab)->value, QStringLiteral("https://allowed.test/"));
}

TEST_F(ExtensionBrowserBridgeTest, FailuresMapToTheSeamsErrors)
{
    // The tab vanished between reading and closing it.
    auto host = profile(tab("https://blocked.test/", 5, false));
    host->answer = [](const QJsonObject &request) -> QJsonObject {
        return request.value("type") == "frontTab" ? tab("https://blocked.test/", 5, false) : QJsonObject{};
    };
    // A reply without the outcome breaks the protocol.
    std::optional<BrowserReply> broken = send("chromium", Action::closeFrontTab);
    EXPECT_EQ(broken->error, Error::failed);
    EXPECT_EQ(broken->code, ExtensionBrowserBridge::protocolBroken);

    auto refusing = profile(tab("https://blocked.test/", 5, false));
    refusing->answer = {};
    std::optional<BrowserReply> reply;
    sendTo(bridge, {"chromium", Action::closeFrontTab}, reply);
    ASSERT_TRUE(waitUntil([&] { return refusing->received.size() == 1; }));
    refusing->send({{"type", "reply"},
                    {"id", refusing->received[0].value("id")},
                    {"ok", true},
                    {"result", tab("x", 5, false)}});
    ASSERT_TRUE(waitUntil([&] { return refusing->received.size() == 2; }));
    refusing->send({{"type", "reply"},
                    {"id", refusing->received[1].value("id")},
                    {"ok", false},
                    {"error", "No tab with id: 5."}});
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->error, Error::noSuchTarget);

    // An extension that does not answer.
    std::optional<BrowserReply> silent;
    sendTo(bridge, {"chromium", Action::readFrontTab}, silent);
    ASSERT_TRUE(waitUntil([&] { return refusing->received.size() == 3; }));
    clock.advance(BrowserBridgeServer::defaultTimeoutSeconds);
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(silent->error, Error::failed);
    EXPECT_EQ(silent->code, ExtensionBrowserBridge::noAnswer);
}
