// Tab through each of the main window's screens as a person does: it stops on controls only,
// never on what holds them (a screen's page, a scroll area or its viewport, a window), and on
// the screens built as forms it goes down the screen in the order the controls stand there.
// The page took the first Tab after launch and drew the focus ring round the whole screen, and
// rows made after the controls below them came after those.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeyboardFocus.h"
#include "OffscreenScreens.h"
#include "planner/VerdaleTask.h"
#include "platform/Defaults.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "views/common/FocusRing.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/mainwindow/MainWindowSidebar.h"
#include "views/settings/SettingsView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using MainWindowScreen::Screen;

namespace {

// The control a focused widget belongs to: the spin box or combo box around its text field.
QWidget *controlOf(QWidget *widget)
{
    QWidget *parent = widget ? widget->parentWidget() : nullptr;
    if (parent && (parent->focusProxy() == widget || qobject_cast<QAbstractSpinBox *>(parent) ||
                   qobject_cast<QComboBox *>(parent)))
        return parent;
    return widget;
}

std::string describe(const QWidget *widget)
{
    if (!widget)
        return "nothing";
    QString name = widget->objectName();
    for (const QWidget *w = widget->parentWidget(); name.isEmpty() && w; w = w->parentWidget())
        name = w->objectName().isEmpty() ? QString() : QStringLiteral("in ") + w->objectName();
    return QString(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + name)
        .toStdString();
}

// What a person works with the keys. Anything else that takes the focus only holds controls.
bool isControl(const QWidget *widget)
{
    if (widget->isWindow())
        return false;
    if (qobject_cast<const QAbstractItemView *>(widget))
        return true;
    if (qobject_cast<const QAbstractScrollArea *>(widget))
        return false;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QLineEdit *>(widget);
}

// Whether `a` comes before `b` as the screen reads: above it, or beside it on its left.
bool readsBefore(const QRect &a, const QRect &b)
{
    const bool sideBySide = a.top() < b.bottom() && b.top() < a.bottom();
    return sideBySide ? a.left() < b.left() : a.top() < b.top();
}

class MainWindowKeyboardTest : public ::testing::Test {
protected:
    MainWindowKeyboardTest()
    {
        useFixedLook();
        study = mode(QStringLiteral("Study"), 25);
        work = mode(QStringLiteral("Work"), 50);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
        hub->modes().setModes({study, work, rest});
        // A planner task in a category: the planner's list has a row, and the routing section a
        // category's picker.
        hub->setVerdaleTasks({task(QStringLiteral("t1"), QStringLiteral("Prune the roses"), 2,
                                   QStringLiteral("mon"), QStringLiteral("garden"))});
    }

    MainWindow *open(Screen screen)
    {
        hub->platform().defaults->set(QString::fromLatin1(MainWindowScreen::key),
                                      MainWindowScreen::rawValue(screen));
        controller.show();
        MainWindow *window = controller.window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
        return window;
    }

    static void pressTab()
    {
        QWidget *focus = QApplication::focusWidget();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus ? focus : QApplication::activeWindow(), &tab);
        settle();
    }

    // Where Tab stops in the window's screen, from the sidebar until it comes round to it.
    static QList<QWidget *> tabStops(MainWindow *window)
    {
        auto *sidebar = window->findChild<MainWindowSidebar *>(QStringLiteral("sidebar"));
        sidebar->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        for (int step = 0; step < 100; ++step) {
            pressTab();
            QWidget *focus = controlOf(QApplication::focusWidget());
            if (!focus || focus == sidebar || stops.contains(focus))
                break;
            if (window->screenWidget()->isAncestorOf(focus))
                stops << focus;
        }
        return stops;
    }

    ScopedOffscreenScreen platformScreen{1280, 800};
    ViewsHub hub{true};
    FocusMode study, work, rest;
    MainWindowController controller{*hub};
};

TEST_F(MainWindowKeyboardTest, TabStopsOnControlsOnlyAndRingsNothingElse)
{
    // The first Tab after the window opens.
    open(Screen::timer);
    pressTab();
    QWidget *first = controlOf(QApplication::focusWidget());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(isControl(first)) << describe(first);
    ASSERT_NE(FocusRing::shown(), nullptr);
    EXPECT_EQ(FocusRing::shown()->target(), first) << describe(FocusRing::shown()->target());

    for (Screen screen : MainWindowScreen::all()) {
        SCOPED_TRACE(MainWindowScreen::rawValue(screen).toStdString());
        MainWindow *window = open(screen);
        for (QWidget *stop : tabStops(window))
            EXPECT_TRUE(isControl(stop)) << describe(stop);
    }
}

// Tab goes down the forms as they read. On Modes "New mode" came before the rows above it, and
// in Settings the planner's category pickers came after "Export CSV" though they sit above
// "Habits": both are rows made after the controls below them.
TEST_F(MainWindowKeyboardTest, TabGoesDownTheFormsAsTheyRead)
{
    const auto names = [](const QList<QWidget *> &stops) {
        QStringList list;
        for (const QWidget *stop : stops)
            list << stop->objectName();
        return list;
    };
    const QTemporaryDir data;
    for (Screen screen : {Screen::modes, Screen::settings}) {
        SCOPED_TRACE(MainWindowScreen::rawValue(screen).toStdString());
        MainWindow *window = open(screen);
        auto *scroll = window->screenWidget()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        QWidget *page = scroll->widget();
        if (screen == Screen::settings) {
            // A browser running without the extension: its line has a button to set it up.
            ASSERT_TRUE(writeFile(data.filePath(QStringLiteral("README.md")), "The extension\n"));
            auto *settings = dynamic_cast<SettingsView *>(window->screenWidget());
            ASSERT_NE(settings, nullptr);
            settings->model().dataFolder = data.path();
            hub.fakes.workspace.launch(QStringLiteral("firefox"), QStringLiteral("Firefox"));
            hub.fakes.browserBridge.setRunning(QStringLiteral("firefox"), true);
            hub.fakes.browserBridge.setConnected(QStringLiteral("firefox"), false);
            settings->model().checkBrowserAccess();
            ASSERT_TRUE(waitUntil([&] {
                return window->findChild<QWidget *>(QStringLiteral("setUpExtension/firefox")) != nullptr;
            }));
            settle();
        }
        QList<QWidget *> stops = tabStops(window);
        // What holds the page is no stop (see above); the order is that of the page's controls.
        stops.removeIf([page](const QWidget *stop) { return !page->isAncestorOf(stop); });
        ASSERT_GE(stops.size(), 2);
        const auto onPage = [page](const QWidget *w) {
            return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
        };
        for (qsizetype i = 1; i < stops.size(); ++i)
            EXPECT_TRUE(readsBefore(onPage(stops.at(i - 1)), onPage(stops.at(i))))
                << describe(stops.at(i - 1)) << " then " << describe(stops.at(i));
        const QStringList order = names(stops);
        if (screen == Screen::modes) {
            QStringList rows;
            for (const FocusMode &m : {study, work, rest})
                rows << QStringLiteral("edit/") + uuidText(m.id) << QStringLiteral("more/") + uuidText(m.id);
            EXPECT_EQ(order, rows << QStringLiteral("newModeButton"));
        } else {
            const qsizetype category = order.indexOf(QStringLiteral("category/garden"));
            EXPECT_GT(category, order.indexOf(QStringLiteral("usesEstimates")));
            EXPECT_EQ(order.indexOf(QStringLiteral("habitsPicker")), category + 1);
            EXPECT_EQ(order.indexOf(QStringLiteral("setUpExtension/firefox")),
                      order.indexOf(QStringLiteral("checkBrowserAccess")) + 1);
        }
    }
}

} // namespace

// On the Timer screen a start or an end from the keys leaves the keyboard where the popover does,
// on the control that takes the pressed one's place: Pause after a start, the chooser's Start
// after End. It went to the sidebar's Timer row.
TEST_F(MainWindowKeyboardTest, AStartOrAnEndFromTheKeysLeavesTheKeyboardOnTheTimerScreen)
{
    struct Case {
        const char *name;
        const char *control;
        QString typed;
        Qt::Key key;
    };
    const Case cases[] = {
        {"Return in the minutes field", "minutesStepper", QStringLiteral("40"), Qt::Key_Return},
        {"Space on Start", "startButton", {}, Qt::Key_Space},
    };
    MainWindow *window = open(Screen::timer);
    const auto expectKeyboardOn = [window](const QString &name) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), name) << describe(focus);
        EXPECT_TRUE(window->screenWidget()->isAncestorOf(focus));
        settle();
        ASSERT_NE(FocusRing::shown(), nullptr);
        EXPECT_EQ(FocusRing::shown()->target(), focus);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *control = window->screenWidget()->findChild<QWidget *>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(tabTo(control));
        QWidget *focus = QApplication::focusWidget();
        if (!c.typed.isEmpty()) {
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focus, c.typed);
        }
        QTest::keyClick(focus, c.key);
        ASSERT_TRUE(hub->sessions().currentSession());
        expectKeyboardOn(QStringLiteral("pauseButton"));

        auto *end = window->screenWidget()->findChild<QWidget *>(QStringLiteral("endButton"));
        ASSERT_TRUE(tabTo(end));
        QTest::keyClick(end, Qt::Key_Space);
        ASSERT_FALSE(hub->sessions().currentSession());
        expectKeyboardOn(QStringLiteral("startButton"));
    }
    usePointer();
}
