// The main window and its controller offscreen: built at 900 x 620 with the timer screen,
// brought back when shown again at once, deleted once closed and built again as it was left, its frame kept
// under "StillwickMain", the selected screen read from the preferences, Ctrl+Q, and the activation rule.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeysTestSupport.h"
#include "OffscreenScreens.h"
#include "StandInOverlayWindows.h"
#include "ViewsTestSupport.h"
#include "WheelTestSupport.h"
#include "platform/Defaults.h"
#include "sessions/ModeStore.h"
#include "sessions/SessionManager.h"
#include "shell/OverlayPresenter.h"
#include "shell/OverlayWindows.h"
#include "views/common/KeyGate.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/mainwindow/TimerScreenView.h"
#include "views/settings/SettingsView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // A screen that holds the window at its default size: the platform's own is 800 x 600.
    MainWindowTest() { useFixedLook(); }

    QString screenKey() const { return QString::fromLatin1(MainWindowScreen::key); }
    // The platform's one screen, its size in device pixels.
    void setScreen(int width, int height) { platformScreen.set(width, height); }

    ScopedOffscreenScreen platformScreen{1280, 800};
    ViewsHub hub;
};

TEST_F(MainWindowTest, TheFirstShowBuildsTheWindowALaterOneBringsItBack)
{
    MainWindowController controller(*hub);
    EXPECT_EQ(controller.report(), QStringLiteral("no window built"));
    controller.show();
    MainWindow *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Timer \u2013 Stillwick"));
    EXPECT_EQ(window->size(), QSize(900, 620));
    EXPECT_EQ(window->minimumSize(), QSize(780, 560));
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(dynamic_cast<TimerScreenView *>(window->screenWidget()), nullptr);
    EXPECT_TRUE(controller.report().startsWith(QStringLiteral("visible=true key=")));
    EXPECT_TRUE(controller.report().endsWith(QStringLiteral(" policy=0")));

    window->close();
    EXPECT_FALSE(window->isVisible()) << "closing hides";
    EXPECT_TRUE(controller.report().startsWith(QStringLiteral("visible=false")));
    QWidget *screen = window->screenWidget();
    controller.show();
    EXPECT_EQ(controller.window(), window) << "no second window";
    EXPECT_EQ(window->screenWidget(), screen) << "the same screen, not rebuilt";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, ClosedItIsDeletedAndOpensAgainAsItWasLeft)
{
    MainWindowController controller(*hub);
    controller.show();
    QPointer<MainWindow> window = controller.window();
    window->setGeometry(40, 50, 1000, 700);
    window->select(MainWindowScreen::Screen::modes);
    ASSERT_NE(window->windowHandle(), nullptr);
    settle();
    const QImage drawn = window->grab().toImage();

    // A question over the window keeps it until the question goes.
    auto *question = new QWidget(window, Qt::Dialog);
    question->show();
    window->close();
    settle();
    ASSERT_FALSE(window.isNull()) << "not under an open question";
    EXPECT_EQ(controller.window(), window.data());
    EXPECT_NE(window->windowHandle(), nullptr);
    delete question;
    window->show();
    window->close();
    settle();
    EXPECT_TRUE(window.isNull()) << "closed, the window and its widgets are gone";
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_EQ(controller.report(), QStringLiteral("no window built"));

    controller.show();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(controller.window()->geometry(), QRect(40, 50, 1000, 700));
    EXPECT_EQ(controller.window()->screen(), MainWindowScreen::Screen::modes);
    EXPECT_EQ(controller.window()->windowHandle()->title(), QStringLiteral("Modes \u2013 Stillwick"));
    settle();
    EXPECT_EQ(controller.window()->grab().toImage(), drawn)
        << "drawn as before with the fonts and symbols that closing let go";
}

TEST_F(MainWindowTest, AClosedWindowWithoutAnOwnerKeepsItsWidgetsButNothingNative)
{
    MainWindow window(hub->platform().defaults);
    auto *content = new QLabel(QStringLiteral("kept"));
    window.setSessionBar(content);
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.windowHandle(), nullptr);
    window.show();
    EXPECT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.findChild<QLabel *>(), content);
}

TEST_F(MainWindowTest, TheFrameTheUserLeftWinsOverTheCentredDefault)
{
    {
        MainWindowController controller(*hub);
        controller.show();
        controller.window()->setGeometry(40, 50, 1000, 700);
        controller.window()->close();
    }
    EXPECT_TRUE(hub->platform().defaults->dataValue(QString::fromLatin1(MainWindow::geometryKey)));
    MainWindowController again(*hub);
    again.show();
    EXPECT_EQ(again.window()->geometry().size(), QSize(1000, 700));
    EXPECT_EQ(again.window()->geometry().topLeft(), QPoint(40, 50));
}

// A 1440 x 900 screen at twice the scale holds 720 x 450 points (offscreen the points are the
// screen's own; the scale itself runs in views_window_scale_2): the window opens inside it with its
// frame and can be made no larger than it; it opened at 900 x 620 up and left of the screen, its
// smallest size larger than the screen. A frame saved on a larger screen comes inside it too.
TEST_F(MainWindowTest, OnASmallScreenTheWindowOpensInsideIt)
{
    setScreen(720, 450);
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "a frame saved on a larger screen" : "the default size");
        if (saved) {
            setScreen(1920, 1200);
            MainWindowController larger(*hub);
            larger.show();
            larger.window()->setGeometry(600, 300, 1200, 800);
            larger.window()->close();
            setScreen(720, 450);
        }
        MainWindowController controller(*hub);
        controller.show();
        settle();
        MainWindow *window = controller.window();
        const QRect available = window->windowHandle()->screen()->availableGeometry();
        ASSERT_EQ(available.size(), QSize(720, 450));
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        EXPECT_LE(window->minimumWidth(), available.width());
        EXPECT_LE(window->minimumHeight(), available.height());
        EXPECT_GE(window->width(), available.width() - 8) << "as much of the screen as it can have";
        window->close();
    }
}

// Each write of the settings waits for the disk: a frame already saved is not written again.
TEST_F(MainWindowTest, OnlyAFrameThatMovedIsWritten)
{
    MainWindowController controller(*hub);
    controller.show();
    controller.window()->setGeometry(40, 50, 1000, 700);
    controller.window()->saveFrame();
    const QString file = hub->platform().defaults->filePath();
    // What is on disk now is the test's: a write would replace it.
    ASSERT_TRUE(test::writeFile(file, R"({"mark": true})"));
    controller.window()->saveFrame();
    EXPECT_TRUE(test::readFile(file).contains("mark")) << "the same frame: not written";
    controller.window()->setGeometry(60, 50, 1000, 700);
    controller.window()->saveFrame();
    EXPECT_FALSE(test::readFile(file).contains("mark")) << "a frame that moved: written";
}

TEST_F(MainWindowTest, TheWindowShowsTheSelectedScreenAndFollowsAWrite)
{
    MainWindowController controller(*hub);
    int built = 0;
    hub->platform().defaults->set(screenKey(), QStringLiteral("History"));
    controller.show();
    EXPECT_EQ(controller.window()->screen(), MainWindowScreen::Screen::timer)
        << "an unknown value: the timer";
    EXPECT_EQ(hub->platform().defaults->stringValue(screenKey()), QStringLiteral("History"))
        << "left as stored";

    controller.window()->addScreen(MainWindowScreen::Screen::history, [&built] {
        ++built;
        auto *label = new QLabel(QStringLiteral("history"));
        label->setObjectName(QStringLiteral("historyScreen"));
        return label;
    });
    hub->platform().defaults->set(screenKey(), QStringLiteral("history"));
    controller.show();
    EXPECT_EQ(controller.window()->screen(), MainWindowScreen::Screen::history);
    EXPECT_EQ(controller.window()->screenWidget()->objectName(), QStringLiteral("historyScreen"));
    controller.show();
    EXPECT_EQ(built, 1) << "the screen shown is kept";

    hub->platform().defaults->set(screenKey(), QStringLiteral("planner"));
    controller.show();
    EXPECT_EQ(controller.window()->screen(), MainWindowScreen::Screen::timer)
        << "a value naming no screen: the timer";
    hub->platform().defaults->set(screenKey(), QStringLiteral("history"));
    controller.show();
    EXPECT_EQ(built, 2) << "coming back builds it afresh";
}

// Whoever writes the preference, the open window follows at once, without being shown again,
// and its title names the screen (the desktop shows it where a navigation title would be).
TEST_F(MainWindowTest, AnOpenWindowFollowsAWriteAndItsTitleNamesTheScreen)
{
    MainWindowController controller(*hub);
    hub->platform().defaults->set(screenKey(), QStringLiteral("stats"));
    controller.show();
    MainWindow *window = controller.window();
    EXPECT_EQ(window->screen(), MainWindowScreen::Screen::stats);
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Stats \u2013 Stillwick"));

    hub->platform().defaults->set(screenKey(), QStringLiteral("settings"));
    EXPECT_EQ(window->screen(), MainWindowScreen::Screen::settings);
    EXPECT_NE(dynamic_cast<SettingsView *>(window->screenWidget()), nullptr);
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Settings \u2013 Stillwick"));

    // A value naming no screen shows the timer, and is left as it is.
    hub->platform().defaults->set(screenKey(), QStringLiteral("Diagnostics"));
    EXPECT_EQ(window->screen(), MainWindowScreen::Screen::timer);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Timer \u2013 Stillwick"));
    EXPECT_EQ(hub->platform().defaults->stringValue(screenKey()), QStringLiteral("Diagnostics"));

    // The screen that goes may be the one whose click wrote the value: it is deleted afterwards.
    QPointer<QWidget> left = window->screenWidget();
    hub->platform().defaults->set(screenKey(), QStringLiteral("history"));
    EXPECT_FALSE(left.isNull());
    EXPECT_FALSE(left->isVisible());
    settle();
    EXPECT_TRUE(left.isNull());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History \u2013 Stillwick"));
}

TEST(MainWindowScreenTitles, EachScreenNamesTheWindow)
{
    const std::pair<MainWindowScreen::Screen, const char16_t *> cases[] = {
        {MainWindowScreen::Screen::timer, u"Timer \u2013 Stillwick"},
        {MainWindowScreen::Screen::verdale, u"Verdale \u2013 Stillwick"},
        {MainWindowScreen::Screen::stats, u"Stats \u2013 Stillwick"},
        {MainWindowScreen::Screen::history, u"History \u2013 Stillwick"},
        {MainWindowScreen::Screen::modes, u"Modes \u2013 Stillwick"},
        {MainWindowScreen::Screen::settings, u"Settings \u2013 Stillwick"},
        {MainWindowScreen::Screen::diagnostics, u"Diagnostics \u2013 Stillwick"},
    };
    for (const auto &[screen, title] : cases)
        EXPECT_EQ(MainWindowScreen::windowTitle(screen), QString::fromUtf16(title));
}

// The sidebar sits in a splitter: it starts at its ideal width, and dragging the handle moves it
// no narrower than 170 and no wider than 240 pixels.
TEST_F(MainWindowTest, TheSidebarDragsBetweenItsNarrowestAndWidest)
{
    MainWindowController controller(*hub);
    controller.show();
    MainWindow *window = controller.window();
    settle();
    auto *split = window->findChild<QSplitter *>(QStringLiteral("mainWindowContent"));
    ASSERT_NE(split, nullptr);
    QWidget *sidebar = window->findChild<QWidget *>(QStringLiteral("sidebar"));
    ASSERT_EQ(split->widget(0), sidebar);
    EXPECT_EQ(split->widget(1)->objectName(), QStringLiteral("detailColumn"));
    EXPECT_EQ(sidebar->width(), 190);
    EXPECT_FALSE(split->childrenCollapsible());

    QSplitterHandle *handle = split->handle(1);
    const auto drag = [&](int by) {
        const QPoint from = handle->rect().center();
        const QPoint to = from + QPoint(by, 0);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(handle->mapToGlobal(from)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(handle->mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(handle->mapToGlobal(to)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
    };
    drag(25);
    // The hairline sits in the middle of a handle a few pixels wide: a press can move it by those.
    EXPECT_NEAR(sidebar->width(), 215, 2);
    drag(200);
    EXPECT_EQ(sidebar->width(), 240) << "no wider than 240";
    drag(-300);
    EXPECT_EQ(sidebar->width(), 170) << "no narrower than 170, and never folded away";
    EXPECT_EQ(split->widget(1)->width() + sidebar->width() + split->handleWidth(), window->width());
}

// The timer screen scrolls in a short window: its minutes stepper lets the wheel through.
TEST_F(MainWindowTest, TheTimerScreensStepperLeavesTheWheelToThePage)
{
    MainWindowController controller(*hub);
    controller.show();
    MainWindow *window = controller.window();
    window->resize(MainWindow::smallestSize);
    settle();
    auto *timer = dynamic_cast<TimerScreenView *>(window->screenWidget());
    ASSERT_NE(timer, nullptr);
    expectWheelScrollsPastControls(timer);
}

TEST_F(MainWindowTest, CtrlQAsksTheAppToQuit)
{
    MainWindowController controller(*hub);
    int quits = 0;
    controller.onQuit = [&quits] { ++quits; };
    controller.show();
    QAction *quit = controller.window()->findChild<QAction *>(QStringLiteral("quitAction"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(QKeySequence::Quit));
    quit->trigger();
    EXPECT_EQ(quits, 1);
}

// Brought back by itself, the window holds back the keys the user goes on typing for another one.
// The tray's popover taking the focus makes the app active too, but is the user at the tray: it
// opens alone.
TEST_F(MainWindowTest, BecomingActiveBringsTheWindowBackUnaskedUnlessAnOverlayIsUpOrThePopoverTookTheFocus)
{
    MainWindowController controller(*hub);
    QWidget popover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    controller.setTrayWindow(&popover);
    controller.watchForActivation();
    controller.watchForActivation();
    popover.show();
    popover.activateWindow();
    // Qt says the app became active as the popover took the focus.
    settle();
    EXPECT_EQ(controller.window(), nullptr) << "the popover took the focus: no window";
    EXPECT_TRUE(popover.isActiveWindow());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(controller.window(), nullptr) << "said again while it has the focus";
    popover.close();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() != popover.windowHandle(); }));

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_NE(controller.window(), nullptr) << "activated with no window: shown";
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_NE(controller.window()->findChild<KeyGate *>(), nullptr) << "unasked: its keys held back";

    controller.window()->close();
    hub->overlay().setWindows(std::make_unique<StandInOverlayWindows>());
    hub->presentWakePrompt();
    ASSERT_TRUE(hub->overlay().coversScreens());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(controller.window()->isVisible()) << "the wake prompt covers the screens";

    hub->handleWakeChoice(WakeChoice::skip());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(controller.window()->isVisible());
}

TEST_F(MainWindowTest, ShowWhenReadyShowsOnceTheEventLoopRuns)
{
    MainWindowController controller(*hub);
    controller.showWhenReady();
    EXPECT_EQ(controller.window(), nullptr) << "not before launching has finished";
    QCoreApplication::processEvents();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
}

} // namespace

// A window the app brings forward by itself is guarded until the user uses it. Brought forward
// again by another link, it comes up anew: a click in its new first moment presses nothing. The
// user's own opening of it ends the guard at once: its keys act.
TEST_F(MainWindowTest, BroughtForwardAgainItComesUpAnewAndTheUsersOwnOpeningEndsTheGuard)
{
    MainWindowController controller(*hub);
    hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    controller.showUnasked();
    MainWindow *window = controller.window();
    ASSERT_TRUE(window);
    QWindowSystemInterface::flushWindowSystemEvents();
    QApplication::setActiveWindow(window);
    const QPointer<KeyGate> gate = window->findChild<KeyGate *>();
    ASSERT_TRUE(gate);
    hub.advance(2);

    // Raised, though the window manager has not handed it the keyboard yet.
    QApplication::setActiveWindow(&other);
    controller.showUnasked();
    EXPECT_EQ(window->findChild<KeyGate *>(), gate.data()) << "the same guard, come up anew";
    auto *pause = window->findChild<QAbstractButton *>(QStringLiteral("pauseButton"));
    ASSERT_TRUE(pause && pause->isVisible());
    hub.advance(0.2);
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::running) << "in its new first moment";

    controller.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gate) << "the user asked for it";
    QApplication::setActiveWindow(window);
    pause->setFocus();
    typeKey(Qt::Key_Space);
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::paused) << "its keys act at once";
}
