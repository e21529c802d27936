// The app brings its main window forward by itself, on a real X server with a window manager
// (Xvfb and openbox): a focus link, or a later launch with nothing to hand over, while the user
// types notes into another application's window. The keys that then reach the main window move no row, and
// start, pause, resume or switch nothing, until the keyboard has been still a moment.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "PlannerSignIn.h"
#include "X11TestSupport.h"
#include "app/AppDelegate.h"
#include "app/StillwickApp.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdaleTask.h"
#include "platform/linux/X11KeyboardActivity.h"
#include "sessions/ModeStore.h"
#include "sessions/SessionManager.h"
#include "views/common/KeyGate.h"
#include "views/common/MainWindowScreen.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

using Screen = MainWindowScreen::Screen;

// The app as it runs, on fake seams but the X server's keyboard, its files in a folder of its own.
class RunningApp {
public:
    RunningApp(X11KeyboardActivity &keyboard, bool signedIn)
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        fakes.clock.setNow(hubStart());
        // The planner is a local server that never answers: the week's list stays as the test
        // sets it, and nothing leaves the machine.
        m_silentPlanner.listen(QHostAddress::LocalHost);
        const QString planner = QStringLiteral("http://127.0.0.1:%1").arg(m_silentPlanner.serverPort());
        fakes.defaults->set(QString::fromLatin1(VerdaleConfig::apiBaseURLKey),
                            QString(planner + QStringLiteral("/api")));
        fakes.defaults->set(QString::fromLatin1(VerdaleConfig::apiKeyKey), QStringLiteral("key"));
        fakes.defaults->set(QString::fromLatin1(VerdaleConfig::identitySignInURLKey), planner);
        fakes.defaults->set(QString::fromLatin1(VerdaleConfig::identityTokenURLKey), planner);
        if (signedIn)
            leaveSignIn(fakes);
        const PlatformSeams seams = fakes.seams();
        app = std::make_unique<StillwickApp>(PlatformSeams{
            seams.clock, seams.workspace, seams.browserBridge, seams.sleepWake, seams.notifications,
            seams.soundOutput, seams.secretStore, seams.urlOpener, seams.network, keyboard, seams.defaults});
    }
    ~RunningApp()
    {
        app.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    AppModel &hub() const { return app->hub(); }
    MainWindow *window() const { return app->windows().window(); }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;
    QTcpServer m_silentPlanner;

public:
    FakePlatform fakes;
    std::unique_ptr<StillwickApp> app;
};

// The user's notes, in another application's window (tests/support/notes_window.py) that has the
// keyboard, for as long as it lives.
class Notes {
public:
    Notes()
    {
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(STILLWICK_NOTES_WINDOW)});
        if (!m_process.waitForReadyRead(10000))
            return;
        const QString id = QString::fromLatin1(m_process.readLine().trimmed());
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        m_ready = waitUntil([] { return QApplication::activeWindow() == nullptr; });
    }
    ~Notes()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    Notes(const Notes &) = delete;
    Notes &operator=(const Notes &) = delete;

    // Up, with the keyboard: none of the app's windows has it.
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

} // namespace

TEST(UnaskedMainWindow, KeysTypedOnAsTheAppBringsItsWindowForwardActOnNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    useFixedLook();
    X11KeyboardActivity keyboard;
    enum class Raise { link, laterLaunch };
    const struct Case {
        const char *what;
        Screen screen;
        Raise raise;
    } cases[] = {
        {"a link, on the Timer screen", Screen::timer, Raise::link},
        {"a link, on the planner screen", Screen::verdale, Raise::link},
        {"a later launch, on the Timer screen", Screen::timer, Raise::laterLaunch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool planner = c.screen == Screen::verdale;
        RunningApp running(keyboard, planner);
        AppModel &hub = running.hub();
        const FocusMode work = mode(QStringLiteral("Work"), 25);
        hub.modes().setModes({work});
        // Signed in once the keyring is read; the planner's answers never come.
        ASSERT_TRUE(
            waitUntil([&] { return planner ? hub.verdaleAuth().isSignedIn() : hub.isStartupFinished(); }));
        const VerdaleTask roses =
            task(QStringLiteral("t1"), QStringLiteral("Prune the roses"), 2, QStringLiteral("mon"));
        const VerdaleTask report =
            task(QStringLiteral("t2"), QStringLiteral("Write the report"), 2, QStringLiteral("mon"));
        const VerdaleTask beans =
            task(QStringLiteral("t3"), QStringLiteral("Water the beans"), 2, QStringLiteral("mon"));
        if (planner) {
            hub.setVerdaleTasks({roses, report, beans});
            hub.startOnVerdale(roses, work);
        } else {
            hub.startSession(work);
        }
        ASSERT_TRUE(hub.sessions().currentSession());

        // The window as the user left it: on the screen, the keyboard in it; then they went to
        // their notes.
        running.fakes.defaults->set(QString::fromLatin1(MainWindowScreen::key),
                                    MainWindowScreen::rawValue(c.screen));
        running.app->windows().show();
        MainWindow *window = running.window();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        QAbstractItemView *list = nullptr;
        if (planner) {
            ASSERT_TRUE(waitUntil([&] {
                list = window->findChild<QAbstractItemView *>(QStringLiteral("verdaleList"));
                return list && list->isVisible() && list->model()->rowCount() > 2;
            })) << "the week's tasks";
            list->setFocus();
            list->setCurrentIndex(list->model()->index(1, 0));
        } else {
            auto *pause = window->findChild<QWidget *>(QStringLiteral("pauseButton"));
            ASSERT_TRUE(pause);
            pause->setFocus();
        }
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (c.raise == Raise::laterLaunch)
            window->close();
        Notes notes;
        ASSERT_TRUE(notes.ready());

        if (c.raise == Raise::link)
            running.app->delegate().handleArguments(
                {QStringLiteral("stillwick://focus?v=1&taskId=t2&uid=uid-ada&title=Write%20the%20report")});
        else
            running.app->delegate().handleArguments({});
        window = running.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; })) << "brought forward";
        const std::optional<Session> before = hub.sessions().currentSession();
        ASSERT_TRUE(before);
        const QModelIndex row = list ? list->currentIndex() : QModelIndex();

        // The notes go on: letters ("wa", which finds the beans), spaces, Return, a key every 0.3 s.
        KeyboardWatch keys;
        for (const char *key : {"w", "a", "space", "r", "space", "Return", "space", "n", "space"}) {
            const qsizetype pressed = keys.presses.size();
            xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
            ASSERT_TRUE(waitUntil([&] { return keys.presses.size() > pressed; })) << key;
            EXPECT_EQ(keys.presses.last(), window->windowHandle()) << key << " reached the main window";
            EXPECT_EQ(hub.sessions().currentSession()->status, SessionStatus::running) << key;
            running.fakes.clock.advance(0.3);
        }
        const std::optional<Session> &after = hub.sessions().currentSession();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->id, before->id) << "the same session";
        EXPECT_EQ(after->status, SessionStatus::running) << "never paused";
        EXPECT_EQ(after->currentLink(), before->currentLink()) << "on the same task";
        if (list) {
            EXPECT_EQ(list->currentIndex(), row) << "no row moved";
        }
        EXPECT_EQ(QApplication::activeWindow(), window);

        // Once the keyboard has been still, the keys act there.
        running.fakes.clock.advance(KeyGate::quietSeconds);
        if (!planner) {
            xdotool({QStringLiteral("key"), QStringLiteral("space")});
            EXPECT_TRUE(waitUntil([&] {
                return hub.sessions().currentSession()->status == SessionStatus::paused;
            })) << "Space on Pause";
        }
    }
    usePointer();
}
