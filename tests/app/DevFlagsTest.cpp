// The developer probes' choice of probe, their lines, and what they leave behind: no session
// for the next launch to bring back, however they end; their later part runs once the launch
// has returned to the event loop.
#include "app/DevFlags.h"

#include "HubTestSupport.h"
#include "platform/Paths.h"
#include "sessions/SessionManager.h"
#include "shell/OverlayPresenter.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

using P = DevFlags::Probe;

QStringList launch(std::initializer_list<const char *> arguments)
{
    QStringList list{QStringLiteral("/usr/bin/stillwick")};
    for (const char *argument : arguments)
        list.append(QString::fromLatin1(argument));
    return list;
}

TEST(DevFlags, TheFirstProbeInOrderWinsAndAValueNeedsSomethingAfterIt)
{
    struct Case {
        QStringList arguments;
        std::optional<DevFlags::Match> expected;
    };
    const QList<Case> cases{
        {launch({}), std::nullopt},
        {launch({"--verbose"}), std::nullopt},
        {launch({"--diagnostics", "--demo-block"}), DevFlags::Match{P::diagnostics, {}}},
        {launch({"--demo-site-block", "example.com", "--demo-block", "org.gnome.TextEditor"}),
         DevFlags::Match{P::demoBlock, QStringLiteral("org.gnome.TextEditor")}},
        {launch({"--demo-site-block", "example.com"}),
         DevFlags::Match{P::demoSiteBlock, QStringLiteral("example.com")}},
        // The value is whatever follows, even another flag.
        {launch({"--demo-block", "--diagnostics"}),
         DevFlags::Match{P::demoBlock, QStringLiteral("--diagnostics")}},
        {launch({"--demo-site", "--window-check"}), DevFlags::Match{P::demoSite, {}}},
        {launch({"--window-check", "--auth-listener"}), DevFlags::Match{P::authListener, {}}},
        {launch({"--demo-overlay", ""}), DevFlags::Match{P::demoOverlay, QString()}},
        {launch({"--demo-overlay"}), std::nullopt},
        // Only the first occurrence counts.
        {launch({"--demo-overlay", "break", "--demo-overlay", "end"}),
         DevFlags::Match{P::demoOverlay, QStringLiteral("break")}},
        {launch({"--demo-block", "a", "--demo-block"}), DevFlags::Match{P::demoBlock, QStringLiteral("a")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DevFlags::match(c.arguments), c.expected)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
    // The program's own path is not an argument.
    EXPECT_EQ(DevFlags::match({QStringLiteral("--diagnostics")}), std::nullopt);
}

TEST(DevFlags, TheStatusLineOfTheSiteBlockProbe)
{
    EXPECT_EQ(DevFlags::statusLine(std::nullopt, std::nullopt, {}),
              QStringLiteral("front=- watching=- sites=[]"));
    EXPECT_EQ(DevFlags::statusLine(QStringLiteral("chromium"), QStringLiteral("Chromium"),
                                   {QStringLiteral("example.com"), QStringLiteral("news.example")}),
              QStringLiteral("front=chromium watching=Chromium sites=[\"example.com\", \"news.example\"]"));
}

TEST(DevFlags, TheCallbackLineNamesWhatCameButNeverTheSecrets)
{
    const QString state = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString token = QStringLiteral("AMf-secret-refresh-token");
    const QString line = DevFlags::callbackLine(state, token, QStringLiteral("ada@example.com"));
    EXPECT_EQ(line, QStringLiteral("callback state=well-formed token=well-formed email=ada@example.com"));
    EXPECT_FALSE(line.contains(token.left(6)));
    EXPECT_EQ(DevFlags::callbackLine(QStringLiteral("not hex"), QStringLiteral("two words"), std::nullopt),
              QStringLiteral("callback state=malformed token=malformed email=-"));
    EXPECT_EQ(DevFlags::callbackLine(QString(), QString(), QString()),
              QStringLiteral("callback state=missing token=missing email=-"));
}

bool probeStarted(const Result<bool> &handled)
{
    if (handled.hasError())
        ADD_FAILURE() << handled.error().message.toStdString();
    return handled.ok() && handled.value();
}

// A session runs for a minute, then the app ends without its quit (a crash, a kill) and starts
// again on the same history: the session it brings back, paused.
std::optional<Session> leaveSessionAndRestart(test::ViewsHub &hub)
{
    hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus));
    hub.advance(60);
    hub.hub.reset();
    hub.hub = std::make_unique<AppModel>(hub.fakes.seams());
    QCoreApplication::processEvents();
    return hub->sessions().currentSession();
}

// Quits the app as its Quit does: the event loop ends and says so.
void quitTheApp()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

// A session the probe found (the user's, brought back paused) stays; whatever the probe
// started is over when it ends by itself or the app is quit under it, so the next launch on the
// same history brings nothing back.
TEST(DevFlagsProbes, AProbeLeavesNoSessionForTheNextLaunchToBringBack)
{
    struct Case {
        QStringList arguments;
        double seconds; // until the probe quits, or the app is quit under it
        bool quitsItself;
    };
    const QList<Case> cases{
        {launch({"--demo-overlay", "break"}), 8, true},
        {launch({"--demo-overlay", "break"}), 3, false},
        {launch({"--demo-block", "org.gnome.TextEditor"}), 34, true},
        {launch({"--demo-block", "org.gnome.TextEditor"}), 5, false},
        {launch({"--demo-site-block", "example.com"}), 32, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString() + (c.quitsItself ? "" : ", quit"));
        test::ViewsHub hub;
        MainWindowController windows(*hub);
        int quits = 0;
        ASSERT_TRUE(
            probeStarted(DevFlags::handle(c.arguments, {*hub, windows, [&] { return ++quits > 0; }})));
        ASSERT_TRUE(hub->sessions().currentSession());
        const QUuid started = hub->sessions().currentSession()->id;
        QCoreApplication::processEvents();
        hub.advance(c.seconds);
        if (!c.quitsItself)
            quitTheApp();
        EXPECT_EQ(quits, c.quitsItself ? 1 : 0);
        EXPECT_FALSE(hub->sessions().currentSession());
        int found = 0;
        for (const Session &session : hub->sessions().archive().sessions) {
            EXPECT_FALSE(isActive(session.status)) << toString(session.status).toStdString();
            found += session.id == started;
        }
        EXPECT_EQ(found, 1) << "it stays in the history, ended";

        hub.hub.reset();
        hub.hub = std::make_unique<AppModel>(hub.fakes.seams());
        EXPECT_FALSE(hub->sessions().currentSession()) << "the next launch brought one back";
    }
}

// A session the history holds, brought back paused: a probe that starts none runs beside it and
// leaves it as it was.
TEST(DevFlagsProbes, AProbeThatStartsNoSessionLeavesTheOneItFoundAsItWas)
{
    struct Case {
        QStringList arguments;
        double seconds; // until the probe quits
    };
    const QList<Case> cases{
        {launch({"--window-check"}), 2},
        {launch({"--demo-overlay", "end"}), 8},
        {launch({"--demo-overlay", "wake"}), 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        test::ViewsHub hub;
        const std::optional<Session> users = leaveSessionAndRestart(hub);
        ASSERT_TRUE(users);
        MainWindowController windows(*hub);
        int quits = 0;
        ASSERT_TRUE(
            probeStarted(DevFlags::handle(c.arguments, {*hub, windows, [&] { return ++quits > 0; }})));
        QCoreApplication::processEvents();
        hub.advance(c.seconds);
        EXPECT_EQ(quits, 1);
        quitTheApp();
        ASSERT_TRUE(hub->sessions().currentSession());
        EXPECT_EQ(hub->sessions().currentSession()->id, users->id);
        EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::paused);
    }
}

// Starting one would cancel the session the history holds: the probe says so and does nothing,
// and the history stays as it was.
TEST(DevFlagsProbes, AProbeThatWouldStartASessionRefusesWhileTheHistoryHoldsOne)
{
    const QList<std::pair<QStringList, QString>> cases{
        {launch({"--demo-block", "org.gnome.TextEditor"}),
         QStringLiteral("--demo-block org.gnome.TextEditor")},
        {launch({"--demo-site-block", "example.com"}), QStringLiteral("--demo-site-block example.com")},
        {launch({"--demo-overlay", "break"}), QStringLiteral("--demo-overlay break")},
    };
    for (const auto &[arguments, option] : cases) {
        SCOPED_TRACE(option.toStdString());
        test::ViewsHub hub;
        const std::optional<Session> left = leaveSessionAndRestart(hub);
        ASSERT_TRUE(left);
        const QString historyFile = Paths::applicationSupport() + QStringLiteral("/history.json");
        const QByteArray history = test::readFile(historyFile);
        ASSERT_FALSE(history.isEmpty());
        MainWindowController windows(*hub);
        int quits = 0;
        const Result<bool> handled =
            DevFlags::handle(arguments, {*hub, windows, [&] { return ++quits > 0; }});
        ASSERT_TRUE(handled.hasError());
        EXPECT_EQ(
            handled.error().message,
            option + QStringLiteral(" would start a session and so end the one the history holds (\"") +
                left->shownName() +
                QStringLiteral("\", started 2026-03-02 09:00); open Stillwick to resume or end it, then "
                               "run the probe again"));
        QCoreApplication::processEvents();
        hub.advance(40);
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(hub->sessions().currentSession(), left);
        EXPECT_EQ(hub->overlay().isPresenting(), false);
        EXPECT_EQ(test::readFile(historyFile), history);
    }
}

// The window probe's later part waits for the launch to return: what the launch does after it
// (the tray item) comes first.
TEST(DevFlagsProbes, TheLaterPartRunsOnceTheLaunchHasReturned)
{
    test::ViewsHub hub;
    MainWindowController windows(*hub);
    int quits = 0;
    ASSERT_TRUE(probeStarted(
        DevFlags::handle(launch({"--window-check"}), {*hub, windows, [&] { return ++quits > 0; }})));
    EXPECT_EQ(windows.window(), nullptr) << "shown inside the launch";
    QCoreApplication::processEvents();
    ASSERT_NE(windows.window(), nullptr);
    EXPECT_TRUE(windows.window()->isVisible());
    hub.advance(2);
    EXPECT_EQ(quits, 1);
}

// The app can go without its quit (its owner deletes it, as a test does), before the probe's
// later part has started or while it waits: the probe ends with the app, and nothing of it is
// left on the clock, or in the event loop, to wake it into an app that is gone.
TEST(DevFlagsProbes, AProbeEndsWithAnAppThatGoesWithoutItsQuit)
{
    const QList<QStringList> probes{launch({"--demo-overlay", "end"}),
                                    launch({"--demo-block", "org.gnome.TextEditor"}),
                                    launch({"--demo-site-block", "example.com"}), launch({"--window-check"})};
    for (const QStringList &arguments : probes) {
        for (const bool started : {false, true}) {
            SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString() +
                         (started ? ", gone while it waits" : ", gone before its later part"));
            test::ViewsHub hub;
            auto windows = std::make_unique<MainWindowController>(*hub);
            int quits = 0;
            ASSERT_TRUE(
                probeStarted(DevFlags::handle(arguments, {*hub, *windows, [&] { return ++quits > 0; }})));
            if (started)
                QCoreApplication::processEvents();
            windows.reset();
            hub.hub.reset();
            QCoreApplication::processEvents();
            EXPECT_EQ(hub.fakes.clock.pendingCount(), 0) << "a wait of the probe's is left on the clock";
            hub.advance(60);
            EXPECT_EQ(quits, 0);
        }
    }
}

} // namespace
} // namespace stillwick
