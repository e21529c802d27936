// The tray's popover window offscreen: a frameless tool window 288 wide placed by its anchor,
// taking the focus, closed by the next tray click, and not reopened by the click that just closed
// it. What a window the user asked for takes, as the user, the window manager and the display move,
// is one table, row by row: the popover, and a full-screen prompt over the app's other windows.
// Where there is no tray (offscreen), the tray item makes nothing; in a tray it follows the session.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "platform/TrayHost.h"
#include "platform/fake/FakeKeyboardActivity.h"
#include "platform/fake/FakeWindowManager.h"
#include "sessions/SessionManager.h"
#include "views/common/FocusRing.h"
#include "views/prompts/ScreenOverlayWindows.h"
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
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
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

namespace {

// What the user, the window manager and the display do, each at a moment in seconds into a case.
enum class Do {
    nothing,     // time passes, and the app handles what has come (the popover comes on view)
    click,       // the app gets to a click on the tray item, made at `made` (now, unless said)
    relayed,     // the app gets a status notifier host's call for a click on the item, without its time
    focus,       // the window manager hands the keyboard to `on`, recording the change at its time
    focusUntold, // the window system's focus is on `on`, no loss told to anybody (a grab's moment)
    activates,   // Qt activates the app's window `on`
    press,       // a mouse button goes down over `on` ("item", "popover", "menu", "outside") at `made`
    menu,        // the popover's own menu opens, over it, or at `on` "outside" beyond it
    menuCloses,  // and closes
    tabTo,       // the keys move in the popover to the control `on`
    escape,      // Escape where the keys are in the popover
    promptUp,    // a full-screen prompt comes up
    promptDown,  // and goes
    type,        // "se" typed into the other window's field, as the display delivers it there
    isOpen,      // the popover is open now
    isClosed,    // or closed
};

struct Step {
    double at;
    Do what;
    const char *on = "";
    // When the user made it, when that was earlier than the app got to it.
    double made = NAN;
};

struct Case {
    std::string row;
    QList<Step> steps;
    // The popover at the end; how often the app asked the window manager for the keyboard; the
    // app's window with the keys at the end ("" none); what reached the other window's field.
    bool open;
    int asked;
    const char *keyboard;
    QString typed = {};
    // The tray host relays its clicks without their time: they are known by their presses.
    bool byPresses = false;
};

// Two other programs' windows, as the window manager names them.
constexpr quintptr editor = 0x400001;
constexpr quintptr browser = 0x500001;

// The tray item's popover, another of the app's windows with a field, and a prompt when up, over a
// window manager of their own.
struct Desk {
    explicit Desk(ViewsHub &hub)
        : popover(
              [&hub] {
                  auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, *hub);
                  auto *content = new MenuBarContentView(model);
                  model->setParent(content);
                  return content;
              },
              hub.fakes.clock, windowManager, hub.fakes.keyboard)
    {
        other.setObjectName(QStringLiteral("otherWindow"));
        (new QVBoxLayout(&other))->addWidget(field);
        other.show();
    }

    QWidget *window(const char *name)
    {
        const QByteArray n(name);
        if (n == "popover")
            return &popover;
        if (n == "other")
            return &other;
        return prompt ? prompt->keyWindow() : nullptr;
    }

    quintptr id(const char *name)
    {
        const QByteArray n(name);
        if (n == "editor")
            return editor;
        if (n == "browser")
            return browser;
        if (n == "nobody")
            return 0;
        return window(name)->winId();
    }

    QString keyboard() const
    {
        const QWidget *active = QApplication::activeWindow();
        if (!active)
            return {};
        if (active == &popover)
            return QStringLiteral("popover");
        if (active == &other)
            return QStringLiteral("other");
        if (prompt && prompt->windows().contains(active))
            return QStringLiteral("prompt");
        return active->objectName();
    }

    FakeWindowManager windowManager;
    PopoverWindow popover;
    QWidget other;
    QLineEdit *field = new QLineEdit;
    std::unique_ptr<ScreenOverlayWindows> prompt;
    std::unique_ptr<QMenu> menu;
};

void run(ViewsHub &hub, const Case &c)
{
    SCOPED_TRACE(c.row);
    const QRect anchor(600, 2, 22, 22);
    const QPoint outside(100, 500);
    FakeKeyboardActivity &desktop = hub.fakes.keyboard;
    desktop.setStampsAreTimes(true);
    QApplication::setActiveWindow(nullptr);
    const qint64 zero = desktop.displayTime() + 10'000;
    const auto time = [&](double at) { return zero + qint64(std::lround(at * 1000)); };
    Desk desk(hub);
    settle();
    if (c.byPresses)
        desk.popover.knowClicksByTheirPresses();
    double last = -10;
    for (const Step &step : c.steps) {
        ASSERT_GE(step.at, last) << "steps in their order";
        last = step.at;
        SCOPED_TRACE(QStringLiteral("at %1 s").arg(step.at).toStdString());
        if (time(step.at) > desktop.displayTime())
            hub.fakes.clock.advance(double(time(step.at) - desktop.displayTime()) / 1000);
        const qint64 made = std::isnan(step.made) ? desktop.displayTime() : time(step.made);
        // A click leaves the popover to come on view at what the app handles next.
        bool handled = true;
        switch (step.what) {
        case Do::nothing:
            break;
        case Do::click:
            desk.popover.toggle(anchor, quint64(made));
            handled = false;
            break;
        case Do::relayed:
            desk.popover.toggle(anchor);
            handled = false;
            break;
        case Do::focus:
            desk.windowManager.moveFocus(desk.id(step.on), quint64(made));
            break;
        case Do::focusUntold:
            desk.windowManager.focused = desk.id(step.on);
            break;
        case Do::activates:
            desk.window(step.on)->activateWindow();
            break;
        case Do::press: {
            const QByteArray on(step.on);
            const QPoint at = on == "item"      ? anchor.center()
                              : on == "popover" ? desk.popover.geometry().center()
                              : on == "menu"    ? desk.menu->geometry().center()
                                                : outside;
            ASSERT_TRUE(on == "popover" || !desk.popover.isVisible() ||
                        !desk.popover.geometry().contains(at));
            QCursor::setPos(at);
            desktop.click(quint64(made));
            break;
        }
        case Do::menu:
            desk.menu = std::make_unique<QMenu>(desk.popover.content());
            desk.menu->addAction(QStringLiteral("Other task"));
            desk.menu->popup(QByteArray(step.on) == "outside" ? outside
                                                              : desk.popover.mapToGlobal(QPoint(20, 20)));
            settle();
            ASSERT_TRUE(desk.menu->isVisible());
            break;
        case Do::menuCloses:
            desk.menu.reset();
            break;
        case Do::tabTo:
            ASSERT_TRUE(tabTo(desk.popover.findChild<QWidget *>(QString::fromLatin1(step.on))));
            break;
        case Do::escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Do::promptUp:
            desk.prompt = std::make_unique<ScreenOverlayWindows>(desk.windowManager);
            desk.prompt->rebuild([] { return new QPushButton(QStringLiteral("Start")); });
            break;
        case Do::promptDown:
            desk.prompt->tearDown();
            break;
        case Do::type:
            QTest::keyClicks(desk.field, QStringLiteral("se"));
            break;
        case Do::isOpen:
        case Do::isClosed:
            EXPECT_EQ(desk.popover.isVisible(), step.what == Do::isOpen);
            handled = false;
            break;
        }
        if (handled)
            settle();
        // The desktop's presses are watched only while it is open, or to know a host's clicks by;
        // its keys never.
        EXPECT_EQ(desktop.arePressesWatched(), desk.popover.isVisible() || c.byPresses) << "the presses";
        EXPECT_FALSE(desktop.isWatched()) << "the keys";
    }
    settle();
    EXPECT_EQ(desk.popover.isVisible(), c.open) << "the popover";
    EXPECT_EQ(desk.windowManager.activated.size(), c.asked) << "asked for the keyboard";
    EXPECT_EQ(desk.keyboard(), QString::fromLatin1(c.keyboard)) << "the keys";
    EXPECT_EQ(desk.field->text(), c.typed) << "typed into the other window";
    desk.menu.reset();
    desk.popover.close();
    desk.prompt.reset();
    settle();
    usePointer();
}

} // namespace

// A window the user asked for takes what the user aimed at it, and nothing after: the popover the
// tray item opens takes the keyboard however late the window manager hands it over, leaves it to a
// window that took it after the click, judged at the click's own time, and closes as a menu does; a
// full-screen prompt keeps the keys from the app's windows under it.
TEST_F(PopoverWindowTest, TakesOnlyWhatTheUserAimedAtItRowByRow)
{
    const QList<Case> cases = {
        // 22. The tray item clicked: the window manager hands the popover the keyboard.
        {"22: opened by a click, it asks for the keyboard once on view and takes it",
         {{0, Do::relayed}},
         true,
         1,
         "popover"},
        {"22: a window manager 2 s late to put it up: its time to hand over the keyboard counts from then",
         {{0, Do::relayed}, {2, Do::nothing}},
         true,
         1,
         "popover"},
        {"22: just on view, Qt lets it go with the desktop's focus on it: it stays, the window manager's",
         {{0, Do::relayed},
          {0, Do::nothing},
          {0, Do::focusUntold, "popover"},
          {0, Do::activates, "other"},
          {1.4, Do::isOpen},
          {1.5, Do::nothing}},
         true,
         1,
         "other"},
        {"22: the keys still where they were at the click: its to take",
         {{0, Do::focus, "editor"}, {1, Do::relayed}},
         true,
         1,
         "popover"},
        {"22: the keys with nobody as it comes on view: its to take",
         {{0, Do::focus, "editor"}, {1, Do::relayed}, {1, Do::focus, "nobody"}},
         true,
         1,
         "popover"},
        {"22: where they were at the click, read late from the window manager's record",
         {{-5, Do::focus, "editor"}, {-0.05, Do::focus, "browser"}, {0.3, Do::click, "", 0}},
         true,
         1,
         "popover"},
        {"22: nobody had them at the click (a window had just closed): handed on after, still its to take",
         {{0, Do::focus, "nobody"}, {1, Do::relayed}, {1, Do::focus, "browser"}},
         true,
         1,
         "popover"},
        {"22: the same, read late from the record",
         {{-5, Do::focus, "editor"},
          {-0.01, Do::focus, "nobody"},
          {0.04, Do::focus, "browser"},
          {0.3, Do::click, "", 0}},
         true,
         1,
         "popover"},
        {"22: a host's call long after any press (the item activated from the keys): judged as it comes",
         {{0, Do::focus, "editor"},
          {1, Do::press, "item"},
          {1.05, Do::focus, "browser"},
          {1.3 + PopoverWindow::relayedClickReachMilliseconds / 1000.0 + 1, Do::relayed}},
         true,
         1,
         "popover",
         {},
         true},
        // 23. Another window takes the keyboard after the click.
        {"23: another window took the keys before it came on view: it closes, never asking for them",
         {{0, Do::focus, "editor"}, {1, Do::relayed}, {1, Do::focus, "browser"}},
         false,
         0,
         ""},
        {"23: another window took them 0.05 s after the click, the app getting to it 0.3 s late",
         {{-5, Do::focus, "editor"}, {0.05, Do::focus, "browser"}, {0.3, Do::click, "", 0}},
         false,
         0,
         ""},
        {"23: the window that had them took them back after another had them",
         {{-5, Do::focus, "editor"},
          {0.03, Do::focus, "browser"},
          {0.06, Do::focus, "editor"},
          {0.3, Do::click, "", 0}},
         false,
         0,
         ""},
        {"23: a host's call judged at its press: a window took the keys 0.05 s after it",
         {{0, Do::focus, "editor"}, {1, Do::press, "item"}, {1.05, Do::focus, "browser"}, {1.3, Do::relayed}},
         false,
         0,
         "",
         {},
         true},
        {"23: a press elsewhere before it came on view",
         {{0, Do::relayed}, {0.01, Do::press, "outside"}},
         false,
         0,
         ""},
        // 24. It loses the keyboard.
        {"24: its own menu keeps it open; Escape closes it, wherever the keys are in it",
         {{0, Do::relayed},
          {0, Do::tabTo, "minutesStepper"},
          {0, Do::menu},
          {0, Do::isOpen},
          {0, Do::menuCloses},
          {0, Do::escape}},
         false,
         1,
         ""},
        {"24: Qt letting it go with the desktop's focus on it (another client's grab a moment) keeps it",
         {{0, Do::relayed}, {0, Do::nothing}, {0, Do::focusUntold, "popover"}, {0, Do::activates, "other"}},
         true,
         1,
         "other"},
        {"24: another window took the focus; the tray click that took it leaves it closed",
         {{0, Do::relayed},
          {0, Do::nothing},
          {0, Do::focusUntold, "other"},
          {0, Do::activates, "other"},
          {0, Do::isClosed},
          {0, Do::relayed}},
         false,
         1,
         "other"},
        {"24: just on view, let go by Qt, the desktop's focus elsewhere: closed once the window manager had "
         "time",
         {{0, Do::relayed},
          {0, Do::nothing},
          {0, Do::focusUntold, "popover"},
          {0, Do::activates, "other"},
          {0, Do::focusUntold, "other"},
          {1.4, Do::isOpen},
          {1.5, Do::nothing}},
         false,
         1,
         "other"},
        {"24: long after, Qt let it go under a grab and the window system says the focus moved on",
         {{0, Do::relayed},
          {0, Do::focus, "popover"},
          {31.5, Do::activates, "other"},
          {31.5, Do::isOpen},
          {31.5, Do::focus, "other"}},
         false,
         1,
         "other"},
        {"24: another window took the focus; a click on the item 0.2 s later opens it",
         {{0, Do::relayed},
          {0, Do::focus, "popover"},
          {1, Do::focus, "other"},
          {1, Do::activates, "other"},
          {1, Do::isClosed},
          {1.2, Do::click}},
         true,
         2,
         "popover"},
        {"24: a click on the item whose press moved the focus, 0.5 s late, leaves it closed",
         {{0, Do::relayed},
          {0, Do::focus, "popover"},
          {1, Do::focus, "other"},
          {1, Do::activates, "other"},
          {1, Do::isClosed},
          {1.5, Do::click, "", 0.995}},
         false,
         1,
         "other"},
        // 25. A click outside it that moves no focus.
        {"25: a press on it, on its own menu, or the opening click's press told late keeps it open",
         {{0, Do::relayed},
          {0, Do::nothing},
          {0, Do::press, "item", -0.02},
          {0, Do::isOpen},
          {1, Do::press, "popover"},
          {1, Do::isOpen},
          {1, Do::menu, "outside"},
          {1, Do::press, "menu"},
          {1, Do::isOpen},
          {1, Do::menuCloses}},
         true,
         1,
         "popover"},
        {"25: a press outside closes it, as a menu; that press's click on the item leaves it closed",
         {{0, Do::relayed}, {0, Do::nothing}, {1, Do::press, "outside"}, {1, Do::isClosed}, {1, Do::relayed}},
         false,
         1,
         ""},
        {"25: a click on the item 0.05 s after a press outside opens it",
         {{0, Do::relayed},
          {0, Do::focus, "popover"},
          {1, Do::press, "outside"},
          {1, Do::isClosed},
          {1.05, Do::click}},
         true,
         2,
         "popover"},
        {"25: the press of a click on the item closes it; the click, 0.5 s late, leaves it closed",
         {{0, Do::relayed}, {0, Do::focus, "popover"}, {1, Do::press, "item"}, {1.5, Do::click, "", 1}},
         false,
         1,
         ""},
        {"25: a host's call 0.5 s after its press opens it; the next press closes it, its call leaves it so",
         {{1, Do::press, "item"},
          {1.5, Do::relayed},
          {1.5, Do::nothing},
          {1.5, Do::isOpen},
          {1.5, Do::press, "item"},
          {1.5, Do::isClosed},
          {2, Do::relayed}},
         false,
         1,
         "",
         {},
         true},
        // 26. A full-screen prompt up, another of the app's windows activated.
        {"26: the prompt takes the keyboard back, and the keys typed meanwhile reach nothing",
         {{0, Do::promptUp}, {1, Do::activates, "other"}, {1, Do::type}},
         false,
         2,
         "prompt"},
        {"26: with the prompt gone, the other window takes the keys",
         {{0, Do::promptUp}, {1, Do::promptDown}, {1, Do::activates, "other"}, {1, Do::type}},
         false,
         1,
         "other",
         QStringLiteral("se")},
    };
    for (const Case &c : cases)
        run(hub, c);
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
