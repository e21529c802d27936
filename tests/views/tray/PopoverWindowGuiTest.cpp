// The tray's popover window offscreen: a frameless tool window 288 wide placed by its anchor,
// taking the focus, closed by the next tray click, by Escape and by another window taking the
// focus, and not reopened by the click that just closed it. Where there is no
// tray (offscreen), the tray item makes nothing; in a tray it follows the session.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "platform/TrayHost.h"
#include "platform/fake/FakeKeyboardActivity.h"
#include "platform/fake/FakeWindowManager.h"
#include "sessions/SessionManager.h"
#include "views/common/FocusRing.h"
#include "views/tray/MenuBarContentView.h"
#include "views/tray/MenuBarLabel.h"
#include "views/tray/PopoverWindow.h"
#include "views/tray/TrayItem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace stillwick;
using namespace stillwick::test;

namespace {

class PopoverWindowTest : public ::testing::Test {
protected:
    explicit PopoverWindowTest(bool signedIn = false) : hub(signedIn)
    {
        useFixedLook();
        popover = std::make_unique<PopoverWindow>(
            [this] {
                ++built;
                auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, *hub);
                auto *content = new MenuBarContentView(model);
                model->setParent(content);
                return content;
            },
            hub.fakes.clock, windowManager, hub.fakes.keyboard);
    }

    // A click on the tray item: the popover opens and, once the window system has answered,
    // has the focus.
    bool openWithTheKeyboard(const QRect &anchor)
    {
        popover->toggle(anchor);
        QCoreApplication::processEvents();
        return popover->isVisible() && popover->isActiveWindow();
    }

    FakeWindowManager windowManager;
    ViewsHub hub;
    int built = 0;
    std::unique_ptr<PopoverWindow> popover;
};

// A tool window, not a popup, which would hold the keyboard and the pointer of the whole desktop
// for as long as it stays open. It takes the focus as the user's own choice.
TEST_F(PopoverWindowTest, OpensAsAFramelessToolWindowUnderItsAnchorWithTheFocus)
{
    EXPECT_EQ(popover->windowType(), Qt::Tool);
    EXPECT_TRUE(popover->windowFlags() & Qt::FramelessWindowHint);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(openWithTheKeyboard(QRect(available.center().x(), available.top() + 2, 22, 22)));
    EXPECT_EQ(windowManager.activated, QList<quintptr>{popover->winId()});
    EXPECT_EQ(popover->width(), 288);
    EXPECT_EQ(popover->geometry().top(), available.top() + 24);
    EXPECT_GT(popover->height(), 200);
    EXPECT_TRUE(popover->findChild<QPushButton *>(QStringLiteral("startButton"))->hasFocus())
        << "Return starts a session";
}

TEST_F(PopoverWindowTest, TheTrayClickThatClosedItDoesNotReopenIt)
{
    const QRect anchor(600, 2, 22, 22);
    popover->toggle(anchor);
    ASSERT_TRUE(popover->isVisible());
    popover->toggle(anchor);
    EXPECT_FALSE(popover->isVisible()) << "a click on the item while open closes it";

    // A click elsewhere closed it, and the same click then reached the tray item.
    popover->open(anchor);
    popover->close();
    popover->toggle(anchor);
    EXPECT_FALSE(popover->isVisible());
    hub.fakes.clock.advance(1);
    popover->toggle(anchor);
    EXPECT_TRUE(popover->isVisible()) << "a later click opens it again";
}

// The guard against the closing click counts the time that passed, whatever the wall clock did
// between the two clicks (stepped at a resume, or by the user).
TEST_F(PopoverWindowTest, TheGuardAgainstTheClosingClickIgnoresTheWallClocksSteps)
{
    const QRect anchor(600, 2, 22, 22);
    const struct {
        const char *name;
        qint64 stepSeconds;
        double waitSeconds;
        bool opens;
    } cases[] = {
        {"stepped an hour on as it closed: the same click", 3600, 0, false},
        {"stepped an hour back as it closed: the same click", -3600, 0, false},
        {"stepped an hour back, then a click a second later", -3600, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hub.fakes.clock.advance(1);
        popover->open(anchor);
        popover->close();
        hub.fakes.clock.setNow(hub.fakes.clock.now().addSecs(c.stepSeconds));
        hub.fakes.clock.advance(c.waitSeconds);
        popover->toggle(anchor);
        EXPECT_EQ(popover->isVisible(), c.opens);
        popover->close();
        QCoreApplication::processEvents();
    }
}

// It closes when it loses the focus (the user clicked or chose another window) and on Escape,
// wherever the keyboard is in it; the tray click that took the focus away does not open it again.
// Its own menus (the planner link's "Change") keep it open, and so does Qt letting it go while the
// desktop's focus is still on it (as while another client grabs the keyboard for a moment).
TEST_F(PopoverWindowTest, ItClosesOnEscapeAndWhenAnotherWindowTakesTheFocus)
{
    const QRect anchor(600, 2, 22, 22);
    ASSERT_TRUE(openWithTheKeyboard(anchor));
    ASSERT_TRUE(tabTo(popover->findChild<QWidget *>(QStringLiteral("minutesStepper"))));
    {
        QMenu menu(popover->content());
        menu.addAction(QStringLiteral("Other task"));
        menu.popup(popover->mapToGlobal(QPoint(20, 20)));
        settle();
        ASSERT_TRUE(menu.isVisible());
        EXPECT_TRUE(popover->isVisible()) << "its own menu";
        menu.close();
        settle();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible()) << "Escape";

    QWidget other;
    other.setObjectName(QStringLiteral("otherWindow"));
    other.show();
    settle();
    hub.fakes.clock.advance(1);
    ASSERT_TRUE(openWithTheKeyboard(anchor));
    windowManager.focused = popover->winId();
    other.activateWindow();
    settle();
    EXPECT_TRUE(popover->isVisible()) << "the desktop's focus is still on it";
    windowManager.focused = other.winId();
    popover->activateWindow();
    settle();
    ASSERT_TRUE(popover->isActiveWindow());
    other.activateWindow();
    settle();
    EXPECT_FALSE(popover->isVisible()) << "another window took the focus";
    popover->toggle(anchor);
    EXPECT_FALSE(popover->isVisible()) << "the tray click that took it";
    usePointer();
}

// Just on view, Qt lets it go while the desktop's focus is still on it (another client holds the
// keyboard a moment), and says nothing when the focus then moves on: it stays up while the window
// manager may still hand it the focus, and then closes unless the desktop's focus is on it.
TEST_F(PopoverWindowTest, AnOpeningLeftWithoutTheFocusClosesOnceTheWindowManagerHadTimeToHandItOver)
{
    const QRect anchor(600, 2, 22, 22);
    QWidget other;
    other.show();
    settle();
    for (const bool desktopFocusOnIt : {false, true}) {
        SCOPED_TRACE(desktopFocusOnIt ? "the desktop's focus on it" : "the focus elsewhere");
        hub.fakes.clock.advance(1);
        popover->toggle(anchor);
        settle();
        windowManager.focused = popover->winId();
        other.activateWindow();
        settle();
        ASSERT_TRUE(popover->isVisible());
        ASSERT_FALSE(popover->isActiveWindow());
        windowManager.focused = desktopFocusOnIt ? popover->winId() : other.winId();
        hub.fakes.clock.advance(PopoverWindow::focusGraceSeconds - 0.1);
        EXPECT_TRUE(popover->isVisible()) << "the window manager may still hand it the focus";
        hub.fakes.clock.advance(0.1);
        EXPECT_EQ(popover->isVisible(), desktopFocusOnIt);
        popover->close();
        settle();
    }
}

// Another window took the keyboard between the click on the item and the popover coming on view:
// the user clicked on, or another program came forward. The popover closes without asking for the
// focus, which would take from that window what the user types there. Still where it was, or with
// nobody, the keyboard is the popover's to ask for; so it is when nobody had it at the click (a
// window had just closed) and the window manager handed it on by itself.
TEST_F(PopoverWindowTest, AWindowThatTookTheKeyboardBeforeItCameOnViewKeepsIt)
{
    const QRect anchor(600, 2, 22, 22);
    const quintptr typedInto = 0x400001;
    const quintptr another = 0x500001;
    const struct {
        const char *name;
        quintptr focusAtClick;
        quintptr focusOnView;
        bool opens;
    } cases[] = {
        {"another window took it", typedInto, another, false},
        {"where it was", typedInto, typedInto, true},
        {"with nobody", typedInto, 0, true},
        {"handed on from nobody", 0, another, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hub.fakes.clock.advance(1);
        windowManager.moveFocus(c.focusAtClick);
        windowManager.activated.clear();
        popover->toggle(anchor);
        windowManager.moveFocus(c.focusOnView);
        settle();
        EXPECT_EQ(popover->isVisible(), c.opens);
        EXPECT_EQ(windowManager.activated.size(), c.opens ? 1 : 0) << "asked for the focus";
        popover->close();
        settle();
    }
}

// The app gets to the click late (busy, or swapped out): where the keyboard was at the click and
// whether another window took it since are read from the window manager's record of its changes,
// at the click's own time, not where the keys are as the app opens it. With nobody at the click (a
// window had just closed) the keyboard is the popover's to ask for.
TEST_F(PopoverWindowTest, AWindowThatTookTheKeyboardAfterTheClickKeepsItHoweverLateTheAppGetsToIt)
{
    const QRect anchor(600, 2, 22, 22);
    FakeKeyboardActivity &desktop = hub.fakes.keyboard;
    desktop.setStampsAreTimes(true);
    const quintptr typedInto = 0x400001;
    const quintptr another = 0x500001;
    struct Change {
        qint64 sinceClick;
        quintptr window;
    };
    const struct {
        const char *name;
        QList<Change> changes;
        bool opens;
    } cases[] = {
        {"another window took it after the click", {{-5000, typedInto}, {50, another}}, false},
        {"it had it at the click", {{-5000, typedInto}, {-50, another}}, true},
        {"it took it back after another had it", {{-5000, typedInto}, {30, another}, {60, typedInto}}, false},
        {"nobody had it at the click", {{-5000, typedInto}, {-10, 0}, {40, another}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hub.fakes.clock.advance(1);
        const qint64 click = desktop.displayTime();
        windowManager.changes.clear();
        for (const Change &change : c.changes)
            windowManager.moveFocus(change.window, quint64(click + change.sinceClick));
        windowManager.activated.clear();
        // The app gets to the click 0.3 s after it was made.
        hub.fakes.clock.advance(0.3);
        popover->toggle(anchor, quint64(click));
        settle();
        EXPECT_EQ(popover->isVisible(), c.opens);
        EXPECT_EQ(windowManager.activated.size(), c.opens ? 1 : 0) << "asked for the focus";
        popover->close();
        settle();
    }
}

// A click on the item made while the popover was open, however late it reaches the app, is the
// click that closed it (its press outside, or the focus it moved) and opens nothing; any click made
// after it closed opens it, however soon.
TEST_F(PopoverWindowTest, OnlyAClickMadeWhileItWasOpenLeavesItClosed)
{
    const QRect anchor(600, 2, 22, 22);
    FakeKeyboardActivity &desktop = hub.fakes.keyboard;
    desktop.setStampsAreTimes(true);
    QWidget other;
    other.show();
    settle();
    const struct {
        const char *name;
        // Closed by a press outside it, or else by another window taking the focus; then when the
        // click on the item was made, from the closing, and how much later it reaches the app.
        bool byPress;
        qint64 clickFromClosing;
        double late;
        bool opens;
    } cases[] = {
        {"another window took the focus; a click 0.2 s later", false, 200, 0, true},
        {"a press outside it; a click 0.05 s later", true, 50, 0, true},
        {"the press of the click on the item, relayed 0.5 s later", true, 0, 0.5, false},
        {"a click on the item whose press moved the focus, 0.5 s late", false, -5, 0.5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hub.fakes.clock.advance(1);
        ASSERT_TRUE(openWithTheKeyboard(anchor));
        windowManager.moveFocus(popover->winId(), quint64(desktop.displayTime()));
        hub.fakes.clock.advance(1);
        const qint64 closing = desktop.displayTime();
        if (c.byPress) {
            QCursor::setPos(popover->geometry().bottomRight() + QPoint(50, 50));
            desktop.click(quint64(closing));
        } else {
            windowManager.moveFocus(other.winId(), quint64(closing));
            other.activateWindow();
        }
        settle();
        ASSERT_FALSE(popover->isVisible());
        hub.fakes.clock.advance(double(qMax<qint64>(c.clickFromClosing, 0)) / 1000.0 + c.late);
        popover->toggle(anchor, quint64(closing + c.clickFromClosing));
        EXPECT_EQ(popover->isVisible(), c.opens);
        popover->close();
        settle();
        windowManager.changes.clear();
    }
}

// A status notifier host relays a click without its time: the click is known by the press before
// the call, when the call comes soon enough for the two to be one click. So the host's call for the
// press that closed the popover opens nothing however late it comes, and a click made before a
// window took the keyboard is judged at its press. A call long after any press (the item activated
// from the keyboard) is judged as it comes.
TEST_F(PopoverWindowTest, ARelayedClickIsKnownByItsPress)
{
    const QRect anchor(600, 2, 22, 22);
    FakeKeyboardActivity &desktop = hub.fakes.keyboard;
    desktop.setStampsAreTimes(true);
    popover->knowClicksByTheirPresses();
    EXPECT_TRUE(desktop.arePressesWatched()) << "closed too";
    EXPECT_FALSE(desktop.isWatched()) << "the presses alone";
    const quintptr typedInto = 0x400001;
    const quintptr another = 0x500001;
    windowManager.moveFocus(typedInto, quint64(desktop.displayTime()));
    const auto pressOnTheItem = [&] {
        QCursor::setPos(anchor.center());
        desktop.click(quint64(desktop.displayTime()));
    };

    hub.fakes.clock.advance(1);
    pressOnTheItem();
    hub.fakes.clock.advance(0.5);
    popover->toggle(anchor);
    settle();
    ASSERT_TRUE(popover->isVisible()) << "a click relayed 0.5 s after its press";
    pressOnTheItem();
    EXPECT_FALSE(popover->isVisible()) << "the press of the next click on the item";
    hub.fakes.clock.advance(0.5);
    popover->toggle(anchor);
    EXPECT_FALSE(popover->isVisible()) << "that click, relayed 0.5 s later";
    settle();

    hub.fakes.clock.advance(1);
    pressOnTheItem();
    hub.fakes.clock.advance(0.05);
    windowManager.moveFocus(another, quint64(desktop.displayTime()));
    hub.fakes.clock.advance(0.25);
    windowManager.activated.clear();
    popover->toggle(anchor);
    settle();
    EXPECT_FALSE(popover->isVisible()) << "another window took the keyboard after the press";
    EXPECT_TRUE(windowManager.activated.isEmpty());

    hub.fakes.clock.advance(PopoverWindow::relayedClickReachMilliseconds / 1000.0 + 1);
    popover->toggle(anchor);
    settle();
    EXPECT_TRUE(popover->isVisible())
        << "no press for long: judged as it comes, with the keys where they are";
}

// A press anywhere outside it closes it, as a menu closes, also where it moves no focus (a panel's
// empty part, the desktop), and before it came on view: the desktop's presses are watched only
// while it is open. A press on it or on its own menu does not, nor does the click that opened it,
// reported after it came on view.
TEST_F(PopoverWindowTest, APressOutsideItClosesItAsAMenu)
{
    const QRect anchor(600, 2, 22, 22);
    FakeKeyboardActivity &desktop = hub.fakes.keyboard;
    desktop.setStampsAreTimes(true);
    const auto now = [&] { return quint64(desktop.displayTime()); };
    EXPECT_FALSE(desktop.arePressesWatched()) << "closed";
    ASSERT_TRUE(openWithTheKeyboard(anchor));
    EXPECT_TRUE(desktop.arePressesWatched());
    EXPECT_FALSE(desktop.isWatched()) << "nor the keys";
    const QPoint outside(100, 500);
    ASSERT_FALSE(popover->geometry().contains(outside));

    QCursor::setPos(anchor.center());
    desktop.click(now() - 20);
    EXPECT_TRUE(popover->isVisible()) << "the click on the item that opened it";
    hub.fakes.clock.advance(1);
    QCursor::setPos(popover->geometry().center());
    desktop.click(now());
    EXPECT_TRUE(popover->isVisible()) << "a press on it";
    {
        QMenu menu(popover->content());
        menu.addAction(QStringLiteral("Other task"));
        menu.popup(outside);
        settle();
        QCursor::setPos(menu.geometry().center());
        desktop.click(now());
        EXPECT_TRUE(popover->isVisible()) << "a press on its own menu";
    }
    QCursor::setPos(outside);
    desktop.click(now());
    EXPECT_FALSE(popover->isVisible()) << "a press outside it";
    EXPECT_FALSE(desktop.arePressesWatched()) << "closed";
    popover->toggle(anchor);
    EXPECT_FALSE(popover->isVisible()) << "the same press, on the item";

    // The user clicked on elsewhere before it came on view: it does not ask for the focus.
    hub.fakes.clock.advance(1);
    windowManager.activated.clear();
    popover->toggle(anchor);
    desktop.click(now());
    settle();
    EXPECT_FALSE(popover->isVisible()) << "a press elsewhere as it opened";
    EXPECT_TRUE(windowManager.activated.isEmpty());
}

// Long after its opening, Qt lets it go as another client grabs the keyboard, the desktop's focus
// staying on it, and says nothing when the focus then moves on under the grab: the window system's
// own word on the loss closes it.
TEST_F(PopoverWindowTest, ItClosesWhenTheWindowSystemSaysItLostTheFocusThoughQtSaidNothing)
{
    const QRect anchor(600, 2, 22, 22);
    QWidget other;
    other.show();
    settle();
    hub.fakes.clock.advance(1);
    popover->toggle(anchor);
    settle();
    windowManager.moveFocus(popover->winId());
    hub.fakes.clock.advance(PopoverWindow::focusGraceSeconds + 30);
    other.activateWindow();
    settle();
    ASSERT_FALSE(popover->isActiveWindow());
    ASSERT_TRUE(popover->isVisible()) << "the desktop's focus is still on it";
    windowManager.moveFocus(other.winId());
    settle();
    EXPECT_FALSE(popover->isVisible()) << "up without the focus";
}

TEST_F(PopoverWindowTest, ItsContentIsBuiltAtTheFirstOpeningWithTheSessionAlreadyRunning)
{
    EXPECT_EQ(popover->content(), nullptr) << "nothing built before it opens";
    hub->startSession(test::mode(QStringLiteral("Deep work"), ModeKind::focus, 50), 50 * 60);
    hub.fakes.clock.advance(61);
    const QRect anchor(600, 2, 22, 22);
    popover->toggle(anchor);
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(built, 1);
    auto *active = popover->findChild<QWidget *>(QStringLiteral("activeSession"));
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->isVisible()) << "the running session, not the chooser";
    EXPECT_FALSE(popover->findChild<QWidget *>(QStringLiteral("sessionChooser"))->isVisible());
    auto *ring = popover->findChild<QWidget *>(QStringLiteral("timerRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->accessibleName(), QStringLiteral("Deep work, 48:59 remaining"));

    popover->toggle(anchor);
    hub.fakes.clock.advance(1);
    popover->toggle(anchor);
    EXPECT_EQ(built, 1) << "built once, kept";
}

TEST_F(PopoverWindowTest, ClosedItKeepsNothingAndOpensAgainWithItsContentBuiltAfresh)
{
    const QRect anchor(600, 2, 22, 22);
    popover->toggle(anchor);
    ASSERT_NE(popover->windowHandle(), nullptr);
    QPointer<QWidget> content = popover->content();
    const QRect frame = popover->geometry();
    popover->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(popover->windowHandle(), nullptr);
    EXPECT_EQ(popover->content(), nullptr);
    EXPECT_TRUE(content.isNull());

    hub.fakes.clock.advance(1);
    ASSERT_TRUE(openWithTheKeyboard(anchor));
    ASSERT_NE(popover->windowHandle(), nullptr);
    EXPECT_EQ(popover->windowHandle()->type(), Qt::Tool);
    ASSERT_NE(popover->content(), nullptr);
    EXPECT_EQ(popover->content()->parentWidget(), popover.get());
    EXPECT_EQ(popover->geometry().topLeft(), frame.topLeft());
    EXPECT_EQ(popover->width(), 288);
    EXPECT_TRUE(popover->findChild<QPushButton *>(QStringLiteral("startButton"))->hasFocus());
}

// A start or an end from the keyboard leaves the keyboard on the control that takes the pressed
// one's place, with its ring: Pause after a start, the chooser's Start after End. Qt handed it on to
// the next control still shown ("Stats"). The keys act wherever the last click left the focus: a
// click into the minutes field and Return there left Pause with the keyboard and no ring. A click
// on Start is the pointer's: no ring.
TEST_F(PopoverWindowTest, AStartOrAnEndFromTheKeyboardLeavesTheKeyboardOnTheControlThatTakesItsPlace)
{
    enum class Reach { tab, click, asOpened };
    struct Case {
        const char *name;
        const char *control;
        Reach reach;
        QString typed;
        std::optional<Qt::Key> key; // none: a click
    };
    const Case cases[] = {
        {"Return on Start as the popover opens", "startButton", Reach::asOpened, {}, Qt::Key_Return},
        {"Space on Start after Tab", "startButton", Reach::tab, {}, Qt::Key_Space},
        {"Return in the minutes field after Tab", "minutesStepper", Reach::tab, QStringLiteral("40"),
         Qt::Key_Return},
        {"Return in the minutes field after a click", "minutesStepper", Reach::click, QStringLiteral("40"),
         Qt::Key_Enter},
        {"a click on Start", "startButton", Reach::click, {}, std::nullopt},
    };
    const auto expectKeyboardOn = [this](const QString &name, bool ring) {
        QWidget *focus = popover->focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), name);
        EXPECT_TRUE(focus->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(FocusRing::shown() ? FocusRing::shown()->target() : nullptr, ring ? focus : nullptr);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hub.fakes.clock.advance(1);
        usePointer();
        ASSERT_TRUE(openWithTheKeyboard(QRect(600, 2, 22, 22)));
        auto *control = popover->findChild<QWidget *>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        if (c.reach == Reach::tab)
            ASSERT_TRUE(tabTo(control));
        else if (c.reach == Reach::click)
            QTest::mouseClick(control->focusProxy() ? control->focusProxy() : control, Qt::LeftButton);
        if (c.key) {
            QWidget *focus = popover->focusWidget();
            ASSERT_TRUE(focus == control || control->isAncestorOf(focus));
            if (!c.typed.isEmpty()) {
                QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(focus, c.typed);
            }
            QTest::keyClick(focus, *c.key);
        }
        ASSERT_TRUE(hub->sessions().currentSession());
        expectKeyboardOn(QStringLiteral("pauseButton"), c.key.has_value());

        // End as it was reached: with the keys, or with a click.
        auto *end = popover->findChild<QWidget *>(QStringLiteral("endButton"));
        if (c.key) {
            ASSERT_TRUE(tabTo(end));
            QTest::keyClick(end, Qt::Key_Space);
        } else {
            QTest::mouseClick(end, Qt::LeftButton);
        }
        ASSERT_FALSE(hub->sessions().currentSession());
        expectKeyboardOn(QStringLiteral("startButton"), c.key.has_value());
        popover->close();
        QCoreApplication::processEvents();
    }
    usePointer();
}

// Opened over a current session, Space pauses or resumes it, as it starts one when idle: the
// popover had no control with the keyboard. Pause and Resume then hand it to each other.
TEST_F(PopoverWindowTest, OpenedOverASessionTheKeyboardIsOnPauseOrResume)
{
    hub->startSession(test::mode(QStringLiteral("Deep work"), ModeKind::focus, 50), 50 * 60);
    const auto keyboardOn = [this] {
        QWidget *focus = popover->focusWidget();
        return focus && focus->hasFocus() && focus->isVisible() ? focus->objectName() : QString();
    };
    const QRect anchor(600, 2, 22, 22);
    ASSERT_TRUE(openWithTheKeyboard(anchor));
    EXPECT_EQ(keyboardOn(), QStringLiteral("pauseButton"));
    QTest::keyClick(popover->focusWidget(), Qt::Key_Space);
    EXPECT_EQ(keyboardOn(), QStringLiteral("resumeButton"));
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::paused);

    popover->close();
    QCoreApplication::processEvents();
    hub.fakes.clock.advance(1);
    ASSERT_TRUE(openWithTheKeyboard(anchor));
    EXPECT_EQ(keyboardOn(), QStringLiteral("resumeButton"));
    QTest::keyClick(popover->focusWidget(), Qt::Key_Space);
    EXPECT_EQ(keyboardOn(), QStringLiteral("pauseButton"));
}

// Signed in to the planner, with today's tasks under the chooser.
class SignedInPopoverWindowTest : public PopoverWindowTest {
protected:
    SignedInPopoverWindowTest() : PopoverWindowTest(true)
    {
        QList<VerdaleTask> tasks;
        for (int i = 1; i <= 3; ++i)
            tasks.append(task(QStringLiteral("t%1").arg(i), QStringLiteral("Task %1").arg(i), 2,
                              QStringLiteral("mon")));
        hub->setVerdaleTasks(tasks);
    }
};

// Tab and Shift+Tab go through the popover's controls in the order they stand, top to bottom and
// left to right, and round again: today's planner tasks between Start and Stats. The rows, made
// after Stats and Quit, came after them.
TEST_F(SignedInPopoverWindowTest, TabAndShiftTabFollowTheControlsAsTheyStand)
{
    popover->toggle(QRect(600, 2, 22, 22));
    ASSERT_TRUE(popover->isVisible());
    QCoreApplication::processEvents();
    ASSERT_NE(popover->findChild<QWidget *>(QStringLiteral("plannerRow/t3")), nullptr);
    const auto keyboardOn = [] { return FocusRing::controlOf(QApplication::focusWidget()); };
    // Round once from where the popover opens, with `key`.
    const auto round = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget *start = keyboardOn();
        QList<QWidget *> stops{start};
        for (int step = 0; step < 40; ++step) {
            pressKey(key, modifiers);
            QWidget *focus = keyboardOn();
            if (!focus || focus == start || stops.contains(focus))
                break;
            stops << focus;
        }
        return stops;
    };
    const QList<QWidget *> forward = round(Qt::Key_Tab, Qt::NoModifier);
    QList<QWidget *> backward = round(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(forward.first()->objectName(), QStringLiteral("startButton"));
    // Backward from Start, reversed, is the same round.
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);

    // As drawn: from the topmost control down, each after the one above it or on its left.
    const auto drawn = [this](const QWidget *w) {
        return QRect(w->mapTo(popover.get(), QPoint(0, 0)), w->size());
    };
    const auto readsBefore = [](const QRect &a, const QRect &b) {
        const bool sideBySide = a.top() < b.bottom() && b.top() < a.bottom();
        return sideBySide ? a.left() < b.left() : a.top() < b.top();
    };
    const qsizetype top = std::min_element(forward.cbegin(), forward.cend(),
                                           [&](const QWidget *a, const QWidget *b) {
                                               return readsBefore(drawn(a), drawn(b));
                                           }) -
                          forward.cbegin();
    const QList<QWidget *> order = forward.mid(top) + forward.first(top);
    QStringList names;
    for (qsizetype i = 0; i < order.size(); ++i) {
        names << order.at(i)->objectName();
        if (i > 0) {
            EXPECT_TRUE(readsBefore(drawn(order.at(i - 1)), drawn(order.at(i))))
                << order.at(i - 1)->objectName().toStdString() << " then "
                << order.at(i)->objectName().toStdString();
        }
    }
    EXPECT_EQ(names.mid(names.indexOf(QStringLiteral("startButton"))),
              (QStringList{QStringLiteral("startButton"), QStringLiteral("plannerRow/t1"),
                           QStringLiteral("plannerRow/t2"), QStringLiteral("plannerRow/t3"),
                           QStringLiteral("statsButton"), QStringLiteral("quitButton")}));
    usePointer();
}

// Opened above its anchor, the popover ends just above it, as it opens and once its content has
// settled (its mode grid counts its rows once it has its width). The window's layout kept the
// settled height of an earlier opening's content as the window's least, and the next opening's
// content, measured shorter, then opened that much lower, over its anchor.
TEST_F(SignedInPopoverWindowTest, OpenedAboveItsAnchorItEndsJustAboveItWhateverItHeldBefore)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect anchor(available.center().x(), available.bottom() - 40, 22, 22);
    const auto endsAboveAnchor = [&] { return popover->geometry().bottom() == anchor.top() - 1; };
    popover->toggle(anchor);
    ASSERT_TRUE(popover->isVisible());
    EXPECT_TRUE(endsAboveAnchor()) << "as it opens";
    QCoreApplication::processEvents();
    ASSERT_NE(popover->findChild<QWidget *>(QStringLiteral("plannerRow/t3")), nullptr);
    EXPECT_TRUE(endsAboveAnchor()) << "settled";
    const int withTasks = popover->height();
    popover->close();
    QCoreApplication::processEvents();

    hub->setVerdaleTasks({});
    hub.fakes.clock.advance(1);
    popover->toggle(anchor);
    ASSERT_TRUE(popover->isVisible());
    EXPECT_TRUE(endsAboveAnchor()) << "as it opens again, without the tasks: " << popover->geometry().bottom()
                                   << " for " << anchor.top() - 1;
    QCoreApplication::processEvents();
    EXPECT_EQ(popover->findChild<QWidget *>(QStringLiteral("plannerRow/t1")), nullptr);
    EXPECT_LT(popover->height(), withTasks);
    EXPECT_TRUE(endsAboveAnchor()) << "settled again";
}

// Every place a window takes, as its moves and resizes reach it.
class PlacesTaken : public QObject {
public:
    explicit PlacesTaken(QWidget &window) : m_window(window) { window.installEventFilter(this); }
    QList<QRect> places;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            places.append(m_window.geometry());
        return false;
    }

private:
    QWidget &m_window;
};

// Open above its anchor, the popover follows its content as it changes (it opens, a session starts
// and ends, today's tasks go) and ends just above the anchor in every place it takes on the way.
// Its layout grew the window downwards over the anchor for a moment, before the popover placed it
// against the anchor again.
TEST_F(SignedInPopoverWindowTest, OpenAboveItsAnchorItNeverHangsOverItAsItsContentChanges)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect anchor(available.center().x(), available.bottom() - 40, 22, 22);
    PlacesTaken taken(*popover);
    const struct {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"it opens", [&] { popover->toggle(anchor); }},
        {"a session starts",
         [&] { hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 25 * 60); }},
        {"the session ends", [&] { hub->sessions().end(true); }},
        {"today's tasks go", [&] { hub->setVerdaleTasks({}); }},
    };
    for (const auto &c : changes) {
        taken.places.clear();
        c.change();
        settle();
        ASSERT_TRUE(popover->isVisible()) << c.name;
        EXPECT_FALSE(taken.places.isEmpty()) << c.name << ": it moved or changed its size";
        for (const QRect &place : std::as_const(taken.places))
            EXPECT_EQ(place.bottom(), anchor.top() - 1) << c.name << ": " << place.height() << " high";
    }
}

// It opens at its content's settled height: the chooser's mode grid counts its rows once it has
// its width, and the popover opened a row short and grew as the window manager placed it (its
// placement moving under a test that read it at once, on a busy machine).
TEST_F(PopoverWindowTest, ItOpensWhereItStays)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QRect &anchor : {QRect(available.center().x(), available.top() + 2, 22, 22),
                                QRect(available.center().x(), available.bottom() - 40, 22, 22)}) {
        hub.fakes.clock.advance(1);
        popover->toggle(anchor);
        ASSERT_TRUE(popover->isVisible());
        const QRect opened = popover->geometry();
        settle();
        EXPECT_EQ(popover->geometry(), opened);
        popover->close();
        settle();
    }
}

// A desktop with no tray.
class NoTrayHost final : public TrayHost {
public:
    bool isAvailable() const override { return false; }
    Result<std::unique_ptr<TrayIcon>> createIcon() override { return Error{QStringLiteral("no tray")}; }
};

TEST_F(PopoverWindowTest, WithoutATrayNothingIsPutThere)
{
    NoTrayHost host;
    TrayItem tray(*hub, *popover, host);
    EXPECT_FALSE(tray.show()) << "the offscreen platform has no tray";
    EXPECT_FALSE(tray.isShown());
}

// An item that keeps what it was given, in a tray that shows text.
class RecordingTrayIcon final : public TrayIcon {
public:
    void setIcon(const QIcon &value) override
    {
        icon = value;
        ++icons;
    }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setLabel(const QString &text, const QString &widest) override
    {
        label = text;
        labelGuide = widest;
        ++labels;
    }
    void show() override { shownWithIcon = !icon.isNull(); }
    QRect geometry() const override { return shownAt; }

    QIcon icon;
    int icons = 0;
    int labels = 0;
    QString toolTip;
    QString label;
    QString labelGuide;
    std::optional<bool> shownWithIcon;
    // Where an XEmbed tray shows it; empty where the tray does not say.
    QRect shownAt;
};

class RecordingTrayHost final : public TrayHost {
public:
    bool isAvailable() const override { return true; }
    Result<std::unique_ptr<TrayIcon>> createIcon() override
    {
        auto made = std::make_unique<RecordingTrayIcon>();
        item = made.get();
        return std::unique_ptr<TrayIcon>(std::move(made));
    }
    RecordingTrayIcon *item = nullptr;
};

// The item follows the session: the glance drawn into its icon, the time left in its tooltip,
// the countdown beside it; a click opens the popover.
TEST_F(PopoverWindowTest, TheItemShowsTheTimeLeftInItsIconTooltipAndLabel)
{
    RecordingTrayHost host;
    TrayItem tray(*hub, *popover, host);
    ASSERT_TRUE(tray.show());
    ASSERT_NE(host.item, nullptr);
    EXPECT_EQ(host.item->shownWithIcon, std::optional<bool>(true)) << "drawn before it is shown";
    EXPECT_EQ(host.item->toolTip, QStringLiteral("Stillwick"));
    EXPECT_EQ(host.item->label, QString()) << "nothing beside the mark while idle";

    hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
    EXPECT_EQ(host.item->toolTip, QStringLiteral("25m left"));
    EXPECT_EQ(host.item->label, QStringLiteral("25:00"));
    EXPECT_EQ(host.item->labelGuide, QStringLiteral("00:00"));
    const int drawn = host.item->icons;
    hub.advance(15 * 60 + 1);
    EXPECT_EQ(host.item->label, QStringLiteral("09:59"));
    EXPECT_GT(host.item->icons, drawn);
    const QImage shown = host.item->icon.pixmap(QSize(22, 22), 1.0).toImage();
    const QImage expected =
        MenuBarLabel::render(tray.labelState(), QSize(22, 22), 1.0,
                             TrayItem::panelInk(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
            .toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(tray.labelState().glance, std::optional<QString>(QStringLiteral("10")));

    Q_EMIT host.item->activated(QPoint());
    EXPECT_TRUE(popover->isVisible());
}

// The host's point, in the desktop's device pixels, goes with the app's screens to the popover's
// placement: the popover opens under it, centred, inside the screen, wherever the point lies;
// without one, by the pointer.
TEST_F(PopoverWindowTest, TheItemOpensThePopoverByThePointTheTrayGives)
{
    RecordingTrayHost host;
    TrayItem tray(*hub, *popover, host);
    ASSERT_TRUE(tray.show());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(available.topLeft() + QPoint(300, 10));
    struct Case {
        const char *name;
        QPoint at;
        QPoint topLeft;
    } cases[] = {
        {"under the point, centred", available.topLeft() + QPoint(400, 10),
         available.topLeft() + QPoint(400 - 144, 11)},
        {"no point: under the pointer", QPoint(), available.topLeft() + QPoint(300 - 144, 11)},
        {"far left: by the left edge", QPoint(std::numeric_limits<int>::min(), available.top() + 10),
         available.topLeft() + QPoint(0, 11)},
        {"far right: by the right edge", QPoint(std::numeric_limits<int>::max(), available.top() + 10),
         QPoint(available.right() + 1 - 288, available.top() + 11)},
    };
    for (const Case &c : cases) {
        Q_EMIT host.item->activated(c.at);
        ASSERT_TRUE(popover->isVisible()) << c.name;
        EXPECT_EQ(popover->geometry().topLeft(), c.topLeft) << c.name;
        popover->close();
        hub.fakes.clock.advance(1); // past the guard against the closing click
    }
}

// Whether the icon held draws what a full redraw of the label's state draws, at every size it
// offers a tray and at the size the tray shows it.
::testing::AssertionResult drawsTheLabel(const RecordingTrayIcon &item, const TrayItem &tray)
{
    const MenuBarInk ink = TrayItem::panelInk(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    QList<QSize> sizes = MenuBarLabel::iconSizes();
    if (!item.shownAt.isEmpty())
        sizes.append(item.shownAt.size());
    for (const QSize &size : sizes) {
        const QImage held =
            item.icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage full = MenuBarLabel::render(tray.labelState(), size, 1.0, ink)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (held != full)
            return ::testing::AssertionFailure()
                   << "a stale picture at " << size.width() << "x" << size.height() << " for "
                   << tray.labelState().toolTip.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// A tray host may read all of the item's pictures at each new one, so the icon is set only when
// its picture changes: once a minute, each second of the last minute, at a pause and a resume.
// The label ticks each second.
TEST_F(PopoverWindowTest, TheItemSetsItsIconOnlyWhenItsPictureChanges)
{
    struct Case {
        const char *tray;
        QRect shownAt;
        // Icons set over the session's 179 ticks from 3:00 down to 0:01.
        int icons;
    } cases[] = {
        // "3" to "2" to "1", then "59s" to "1s".
        {"a status notifier host (no geometry)", QRect(), 2 + 59},
        {"an XEmbed tray's square", QRect(600, 2, 22, 22), 2 + 59},
        // Wide enough for the row, whose countdown changes each second.
        {"a tray that gives room for the row", QRect(600, 2, 120, 24), 179},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tray);
        RecordingTrayHost host;
        TrayItem tray(*hub, *popover, host);
        ASSERT_TRUE(tray.show());
        RecordingTrayIcon &item = *host.item;
        item.shownAt = c.shownAt;
        hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 3 * 60);
        ASSERT_TRUE(drawsTheLabel(item, tray));
        const int icons = item.icons;
        const int labels = item.labels;
        for (int tick = 0; tick < 3 * 60 - 1; ++tick) {
            hub.advance(1);
            ASSERT_TRUE(drawsTheLabel(item, tray)) << "after " << tick + 1 << " s";
        }
        EXPECT_EQ(item.label, QStringLiteral("00:01"));
        EXPECT_EQ(item.icons - icons, c.icons);
        EXPECT_EQ(item.labels - labels, 3 * 60 - 1) << "the label ticks each second";
        hub->sessions().end(true);
    }
}

TEST_F(PopoverWindowTest, APauseAndAResumeSetTheIconAndAPausedItemStandsStill)
{
    RecordingTrayHost host;
    TrayItem tray(*hub, *popover, host);
    ASSERT_TRUE(tray.show());
    RecordingTrayIcon &item = *host.item;
    hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
    hub.advance(10);
    int icons = item.icons;
    hub->sessions().pause(PauseReason::user);
    EXPECT_EQ(item.icons, icons + 1) << "the pause glyph";
    EXPECT_TRUE(drawsTheLabel(item, tray));
    icons = item.icons;
    hub.advance(90);
    EXPECT_EQ(item.icons, icons) << "nothing changes while paused";
    hub->sessions().resume();
    EXPECT_EQ(item.icons, icons + 1) << "the glyph goes";
    EXPECT_TRUE(drawsTheLabel(item, tray));
}

// Nothing ticks while the app sits idle: a session started after a while shows its length
// from its first frame, in the label, the tooltip and the glance alike.
TEST_F(PopoverWindowTest, TheItemsFirstFrameOfASessionStartedAfterAnIdleSpellShowsItsLength)
{
    RecordingTrayHost host;
    TrayItem tray(*hub, *popover, host);
    ASSERT_TRUE(tray.show());
    QStringList shown;
    const auto record = [&] {
        if (const MenuBarLabelState &state = tray.labelState(); state.countdown)
            shown.append(*state.countdown + QLatin1Char(' ') + state.toolTip + QLatin1Char(' ') +
                         state.glance.value_or(QString()));
    };
    // After the item's own connections: what it shows once each change has reached it.
    QObject::connect(&hub->sessions(), &SessionManager::currentSessionChanged, record);
    QObject::connect(&hub->sessions(), &SessionManager::nowChanged, record);

    hub.advance(70);
    hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
    ASSERT_FALSE(shown.isEmpty());
    for (const QString &frame : std::as_const(shown))
        EXPECT_EQ(frame, QStringLiteral("25:00 25m left 25"));
    EXPECT_EQ(host.item->label, QStringLiteral("25:00"));
}

TEST(TrayItem, GnomesDarkBarGetsWhiteAndEveryOtherPanelAnEdgedLabel)
{
    EXPECT_EQ(TrayItem::panelInk(QStringLiteral("GNOME")), MenuBarInk(Qt::white)) << "GNOME's bar is dark";
    EXPECT_EQ(TrayItem::panelInk(QStringLiteral("ubuntu:GNOME")), MenuBarInk(Qt::white));
    for (const char *desktop : {"KDE", "XFCE", "LXQt", ""}) {
        const MenuBarInk ink = TrayItem::panelInk(QString::fromLatin1(desktop));
        EXPECT_GT(ink.glyph.lightnessF(), 0.9) << desktop;
        ASSERT_TRUE(ink.edge) << desktop;
        EXPECT_LT(ink.edge->lightnessF(), 0.1) << desktop;
    }
}

} // namespace
