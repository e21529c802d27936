// Tab through each of the main window's screens as a person does: it stops on controls only,
// never on what holds them (a screen's page, a scroll area or its viewport, a window). The page
// took the first Tab after launch and drew the focus ring round the whole screen.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeyboardFocus.h"
#include "OffscreenScreens.h"
#include "planner/VerdaleTask.h"
#include "platform/Defaults.h"
#include "views/common/FocusRing.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/mainwindow/MainWindowSidebar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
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

} // namespace
