// The app brings its main window forward by itself, on a real X server with a window manager
// (Xvfb and openbox): a focus link, while the user types notes into another application's window.
// The keys that then reach the main window move no row, and start, pause, resume or switch
// nothing, until the keyboard has been still a moment and the user moved in it; a click in its
// first moment presses nothing. A later launch with nothing to hand over is the user's own
// request: its window takes the keys at once.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "NotesWindow.h"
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
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"
#include "views/common/MainWindowScreen.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/planner/FocusLinkQuestion.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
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
        m_signedIn = signedIn;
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
    bool signedIn() const { return m_signedIn; }
    MainWindow *window() const { return app->windows().window(); }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;
    QTcpServer m_silentPlanner;
    bool m_signedIn = false;

public:
    FakePlatform fakes;
    std::unique_ptr<StillwickApp> app;
};

// The app running with a session, its main window on `screen` with the keyboard on Pause (or the
// second of the week's tasks), as the user left it before going to their notes.
struct LeftWindow {
    LeftWindow(RunningApp &running, Screen screen) : hub(running.hub())
    {
        planner = screen == Screen::verdale;
        const FocusMode work = mode(QStringLiteral("Work"), 25);
        hub.modes().setModes({work});
        // Signed in once the keyring is read; the planner's answers never come.
        ok = waitUntil(
            [&] { return running.signedIn() ? hub.verdaleAuth().isSignedIn() : hub.isStartupFinished(); });
        if (!ok)
            return;
        const VerdaleTask roses =
            task(QStringLiteral("t1"), QStringLiteral("Prune the roses"), 2, QStringLiteral("mon"));
        if (planner) {
            hub.setVerdaleTasks(
                {roses,
                 task(QStringLiteral("t2"), QStringLiteral("Write the report"), 2, QStringLiteral("mon")),
                 task(QStringLiteral("t3"), QStringLiteral("Water the beans"), 2, QStringLiteral("mon"))});
            hub.startOnVerdale(roses, work);
        } else {
            hub.startSession(work);
        }
        running.fakes.defaults->set(QString::fromLatin1(MainWindowScreen::key),
                                    MainWindowScreen::rawValue(screen));
        running.app->windows().show();
        window = running.window();
        ok = hub.sessions().currentSession() &&
             waitUntil([&] { return QApplication::activeWindow() == window; });
        if (!ok)
            return;
        if (planner) {
            ok = waitUntil([&] {
                list = window->findChild<QAbstractItemView *>(QStringLiteral("verdaleList"));
                return list && list->isVisible() && list->model()->rowCount() > 2;
            });
            if (!ok)
                return;
            list->setFocus();
            list->setCurrentIndex(list->model()->index(1, 0));
        } else {
            pause = window->findChild<QWidget *>(QStringLiteral("pauseButton"));
            ok = pause != nullptr;
            if (ok)
                pause->setFocus();
        }
    }

    SessionStatus status() const { return hub.sessions().currentSession()->status; }

    AppModel &hub;
    bool planner = false;
    bool ok = false;
    MainWindow *window = nullptr;
    QAbstractItemView *list = nullptr;
    QWidget *pause = nullptr;
};

const QStringList focusLink{
    QStringLiteral("stillwick://focus?v=1&taskId=t2&uid=uid-ada&title=Write%20the%20report")};

// Qt counts a window active once its own request to activate it comes back, which may be before
// the window manager has moved the keyboard: a key typed then would go to the notes.
bool hasTheKeyboard(const QWidget *window)
{
    return QApplication::activeWindow() == window && inputFocus() == window->winId();
}

// Lets `seconds` pass on the display's clock, in real time, and on the app's alongside.
void breathe(RunningApp &running, double seconds)
{
    letDisplayTimePass(seconds);
    running.fakes.clock.advance(seconds);
}

// Presses a key where the keyboard is, and waits until a window of the app got it.
void press(const char *key)
{
    KeyboardWatch keys;
    xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
    EXPECT_TRUE(waitUntil([&] { return keys.releases > 0; })) << key;
}

} // namespace

TEST(UnaskedMainWindow, KeysTypedOnAsALinkBringsTheWindowForwardActOnNothingUntilTheUserMovesInIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    useFixedLook();
    X11KeyboardActivity keyboard;
    for (const Screen screen : {Screen::timer, Screen::verdale}) {
        SCOPED_TRACE(screen == Screen::timer ? "on the Timer screen" : "on the planner screen");
        RunningApp running(keyboard, screen == Screen::verdale);
        LeftWindow left(running, screen);
        ASSERT_TRUE(left.ok);
        NotesWindow notes;
        ASSERT_TRUE(notes.ready());

        running.app->delegate().handleArguments(focusLink);
        MainWindow *window = running.window();
        ASSERT_EQ(window, left.window);
        ASSERT_TRUE(waitUntil([&] { return hasTheKeyboard(window); })) << "brought forward";
        const std::optional<Session> before = left.hub.sessions().currentSession();
        ASSERT_TRUE(before);
        const QModelIndex row = left.list ? left.list->currentIndex() : QModelIndex();

        // The notes go on: letters ("wa", which finds the beans), spaces, Return, a key every 0.3 s.
        KeyboardWatch keys;
        for (const char *key : {"w", "a", "space", "r", "space", "Return", "space", "n", "space"}) {
            const qsizetype pressed = keys.presses.size();
            xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
            ASSERT_TRUE(waitUntil([&] { return keys.presses.size() > pressed; })) << key;
            EXPECT_EQ(keys.presses.last(), window->windowHandle()) << key << " reached the main window";
            EXPECT_EQ(left.status(), SessionStatus::running) << key;
            breathe(running, 0.3);
        }
        // A breath, and the next word's Space.
        breathe(running, KeyGate::quietSeconds + 0.1);
        press("space");
        const std::optional<Session> &after = left.hub.sessions().currentSession();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->id, before->id) << "the same session";
        EXPECT_EQ(after->status, SessionStatus::running) << "never paused";
        EXPECT_EQ(after->currentLink(), before->currentLink()) << "on the same task";
        if (left.list) {
            EXPECT_EQ(left.list->currentIndex(), row) << "no row moved";
        }
        EXPECT_EQ(QApplication::activeWindow(), window);

        // Once the keyboard has been still, a move shows where the keys are, and moves nothing; a look
        // at it, and the window is the user's: from then on every key acts.
        breathe(running, KeyGate::quietSeconds + 0.1);
        const QPointer<KeyGate> gate = window->findChild<KeyGate *>();
        ASSERT_TRUE(gate);
        press(left.planner ? "Down" : "Tab");
        // A list marks its current row.
        EXPECT_TRUE(left.planner ? FocusRing::keyboardNavigation() && !FocusRing::heldBack(window)
                                 : FocusRing::shown() != nullptr)
            << "the ring shows where the keys are";
        if (left.planner) {
            EXPECT_EQ(left.list->currentIndex(), row) << "the first move moved no row";
        } else {
            EXPECT_EQ(QApplication::focusWidget(), left.pause) << "the first move moved nothing";
        }
        breathe(running, KeyGate::lookSeconds + 0.1);
        EXPECT_TRUE(waitUntil([&] { return !gate; })) << "the window is the user's";
        if (left.planner) {
            press("Down");
            EXPECT_EQ(left.list->currentIndex().row(), row.row() + 1) << "the arrow moved the row";
            press("w");
            EXPECT_EQ(left.list->currentIndex().data().toString(), QStringLiteral("Water the beans"))
                << "type-to-find, at once";
        } else {
            press("space");
            EXPECT_EQ(left.status(), SessionStatus::paused) << "Space on Pause";
        }
    }
    usePointer();
}

// A click the user meant for their own window lands on the main window a link brought forward just
// before: it presses nothing. A click after the window's first moment presses what it is on, and
// makes the window the user's: the ring then follows the keys.
TEST(UnaskedMainWindow, AClickInTheFirstMomentOfAWindowALinkBroughtForwardPressesNothing)
{
    useFixedLook();
    X11KeyboardActivity keyboard;
    RunningApp running(keyboard, false);
    LeftWindow left(running, Screen::timer);
    ASSERT_TRUE(left.ok);
    NotesWindow notes;
    ASSERT_TRUE(notes.ready());
    running.app->delegate().handleArguments(focusLink);
    ASSERT_TRUE(waitUntil([&] { return hasTheKeyboard(left.window); })) << "brought forward";
    const QPointer<KeyGate> gate = left.window->findChild<KeyGate *>();
    ASSERT_TRUE(gate);
    const QPoint onPause = left.pause->mapToGlobal(left.pause->rect().center());
    const auto clickPause = [&] {
        KeyboardWatch mouse;
        xdotool({QStringLiteral("mousemove"), QString::number(onPause.x()), QString::number(onPause.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(waitUntil([&] { return mouse.mouseReleases > 0; }));
    };

    breathe(running, 0.1);
    clickPause();
    EXPECT_EQ(left.status(), SessionStatus::running) << "a click in its first moment";
    EXPECT_TRUE(gate);

    breathe(running, KeyGate::firstMomentSeconds);
    clickPause();
    EXPECT_EQ(left.status(), SessionStatus::paused) << "a click after it";
    ASSERT_TRUE(waitUntil([&] { return !gate; })) << "the window is the user's";
    press("Tab");
    ASSERT_TRUE(FocusRing::shown()) << "the ring follows the keys";
    EXPECT_EQ(FocusRing::shown()->window(), left.window);
    usePointer();
}

// A later launch with nothing to hand over, from a launcher or a terminal, is the user's own
// request: the window comes back and its keys act at once.
TEST(UnaskedMainWindow, ALaterLaunchBringsTheWindowBackWithItsKeysActingAtOnce)
{
    useFixedLook();
    X11KeyboardActivity keyboard;
    RunningApp running(keyboard, false);
    LeftWindow left(running, Screen::timer);
    ASSERT_TRUE(left.ok);
    left.window->close();
    NotesWindow notes;
    ASSERT_TRUE(notes.ready());
    running.app->delegate().handleArguments({});
    MainWindow *window = running.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return hasTheKeyboard(window); })) << "back";
    EXPECT_FALSE(window->findChild<KeyGate *>());
    QWidget *pause = window->findChild<QWidget *>(QStringLiteral("pauseButton"));
    ASSERT_TRUE(pause);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == pause; }));
    press("space");
    EXPECT_EQ(left.status(), SessionStatus::paused) << "Space on Pause, at once";
    usePointer();
}

// A link with no account asks before it replaces the running session, over the window it brought
// forward; the question takes the keyboard from it. Once the user has answered the question from
// the keyboard (a move, then the key), the window behind is theirs: its keys act at once.
TEST(UnaskedMainWindow, AfterALinksQuestionIsAnsweredTheWindowBehindTakesTheKeys)
{
    useFixedLook();
    X11KeyboardActivity keyboard;
    RunningApp running(keyboard, true);
    LeftWindow left(running, Screen::timer);
    ASSERT_TRUE(left.ok);
    NotesWindow notes;
    ASSERT_TRUE(notes.ready());
    running.app->delegate().handleArguments({QStringLiteral("stillwick://focus?v=1&taskId=t2&title=Report")});
    const QPointer<QWidget> question = running.app->windows().linkQuestion()->box();
    ASSERT_TRUE(question);
    ASSERT_TRUE(waitUntil([&] { return hasTheKeyboard(question); })) << "the question";
    press("Escape");
    EXPECT_TRUE(question) << "Escape as it comes answers nothing";

    breathe(running, KeyGate::quietSeconds + 0.1);
    press("Tab");
    breathe(running, KeyGate::lookSeconds + 0.1);
    press("Escape");
    ASSERT_TRUE(waitUntil([&] { return !question; })) << "answered: keep the session";
    ASSERT_TRUE(waitUntil([&] { return hasTheKeyboard(left.window); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == left.pause; }));
    press("space");
    EXPECT_EQ(left.status(), SessionStatus::paused) << "Space on Pause, at once";
    usePointer();
}

// A link brings the main window forward while the user types into their notes, the keyboard in its
// sidebar: after a breath, the typist's Down and the word after it 0.2 s later ("se", which would
// find Settings) act on nothing. The window stays as it was, and guarded.
TEST(UnaskedMainWindow, ATypistsMoveAndTheWordAfterItActOnNothing)
{
    useFixedLook();
    X11KeyboardActivity keyboard;
    RunningApp running(keyboard, false);
    LeftWindow left(running, Screen::timer);
    ASSERT_TRUE(left.ok);
    auto *sidebar = left.window->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    ASSERT_TRUE(sidebar);
    sidebar->setFocus();
    const QModelIndex page = sidebar->currentIndex();
    NotesWindow notes;
    ASSERT_TRUE(notes.ready());
    for (const char *key : {"w", "o", "r", "d"}) {
        xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
        breathe(running, 0.3);
    }
    running.app->delegate().handleArguments(focusLink);
    ASSERT_TRUE(waitUntil([&] { return hasTheKeyboard(left.window); })) << "brought forward";
    const QPointer<KeyGate> gate = left.window->findChild<KeyGate *>();
    ASSERT_TRUE(gate);
    breathe(running, 1.5);
    KeyboardWatch keys;
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"), QStringLiteral("Down"),
             QStringLiteral("s"), QStringLiteral("e")});
    ASSERT_TRUE(waitUntil([&] { return keys.releases >= 3; }));
    breathe(running, 0.5);
    EXPECT_EQ(left.window->screen(), Screen::timer) << "no other screen";
    EXPECT_EQ(sidebar->currentIndex(), page);
    EXPECT_TRUE(gate) << "still guarded";

    // Return once the keyboard was still is a typist's too: the window says how to answer.
    breathe(running, KeyGate::quietSeconds + 0.1);
    press("Return");
    const QWidget *hint = left.window->findChild<QWidget *>(QStringLiteral("keyHint"));
    ASSERT_TRUE(hint && hint->isVisible()) << "the hint";
    EXPECT_TRUE(left.window->rect().contains(hint->geometry())) << "in the window";
    savePicture(left.window, QStringLiteral("main-window-link-hint"));
    usePointer();
}
