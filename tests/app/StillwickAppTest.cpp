// The app's start, offscreen over fake seams: what it sets up for every window it shows.
#include "app/StillwickApp.h"

#include "platform/fake/FakePlatform.h"
#include "views/common/FocusRing.h"
#include "views/common/MainWindowScreen.h"
#include "views/common/Theme.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

int ringsIn(const QWidget *window)
{
    int rings = 0;
    for (const QWidget *child : window->findChildren<QWidget *>(QStringLiteral("focusRing")))
        rings += child->isVisible() ? 1 : 0;
    return rings;
}

void settle()
{
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::processEvents();
}

// The keys' way round the windows comes with the app, not with its look: a page follows the
// keys to a control below its fold and the ring goes round it, without the look ever set, and
// setting the look again, as a new desktop palette or style does, neither drops them nor adds a
// second ring.
TEST(StillwickAppStart, TheKeyboardsWayRoundTheWindowsComesWithTheApp)
{
    QTemporaryDir home;
    FakePlatform fakes(home.path() + QStringLiteral("/config"));
    fakes.defaults->set(QString::fromLatin1(MainWindowScreen::key),
                        MainWindowScreen::rawValue(MainWindowScreen::Screen::settings));
    StillwickApp app(fakes.seams());
    app.windows().show();
    MainWindow *window = app.windows().window();
    ASSERT_NE(window, nullptr);
    window->resize(MainWindow::smallestSize);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    settle();
    auto *page = window->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
    ASSERT_NE(page, nullptr);
    QScrollBar *bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than its window";
    QList<QWidget *> controls;
    for (QWidget *w : page->widget()->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page))
            controls << w;
    ASSERT_GE(controls.size(), 2);
    const auto lowest = [&] {
        QWidget *found = controls.first();
        for (QWidget *w : controls)
            if (w->mapTo(page->widget(), QPoint()).y() > found->mapTo(page->widget(), QPoint()).y())
                found = w;
        return found;
    }();
    for (const bool lookSetAgain : {false, true}) {
        SCOPED_TRACE(lookSetAgain ? "the look set again" : "as the app starts");
        if (lookSetAgain) {
            Theme::install();
            Theme::install();
        }
        bar->setValue(0);
        settle();
        lowest->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_GT(bar->value(), 0) << "the page followed the keys";
        const QRect shown(lowest->mapTo(page->viewport(), QPoint()), lowest->size());
        EXPECT_TRUE(page->viewport()->rect().contains(shown));
        // Tab on from there: the keys are in use, and one ring shows where they went.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        settle();
        EXPECT_NE(FocusRing::shown(), nullptr);
        EXPECT_EQ(ringsIn(window), 1);
    }
}

} // namespace
