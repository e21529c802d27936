// The main window's sidebar and session bar over the real hub: the screens listed in their
// groups, a click stored and shown, a stored value that names no screen, and the bar through a
// session's life.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeyboardFocus.h"
#include "platform/Defaults.h"
#include "sessions/SessionManager.h"
#include "views/common/SessionFigures.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/mainwindow/MainWindowSidebar.h"
#include "views/mainwindow/SessionBarView.h"
#include "views/modes/ModesScreenView.h"
#include "views/settings/SettingsView.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using MainWindowScreen::Screen;

namespace {

// googletest builds a new fixture for each test, so each one starts with a hub of its own that
// holds these two modes.
class MainWindowSidebarTest : public ::testing::Test {
protected:
    MainWindowSidebarTest()
    {
        useFixedLook();
        work = mode(QStringLiteral("Deep work on the quarterly planning document"), 25, ModeKind::focus,
                    ModeTint::purple);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest, ModeTint::green);
        hub->modes().setModes({work, rest});
    }
    // The tests use this key both ways: they read what a click or key press stored, and write it
    // as another part of the app would.
    QString screenKey() const { return QString::fromLatin1(MainWindowScreen::key); }
    // Group titles are rows of the same flat model as the screens, so they count in row numbers:
    // "Focus" is row 0, "Timer" row 1 and "Settings" row 8.
    QStringList rows(MainWindowSidebar *sidebar) const
    {
        QStringList list;
        for (int row = 0; row < sidebar->model()->rowCount(); ++row)
            list << sidebar->model()->index(row, 0).data().toString();
        return list;
    }

    ViewsHub hub;
    FocusMode work, rest;
};

TEST(MainWindowScreens, GroupsTitlesAndSymbols)
{
    QList<Screen> order;
    QStringList titles;
    for (MainWindowScreen::Group group : MainWindowScreen::groups()) {
        titles << MainWindowScreen::title(group);
        order << MainWindowScreen::screens(group);
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Focus"), QStringLiteral("Review"), QStringLiteral("Setup")}));
    // The groups joined in order must give the full list, so a screen left out of its group, put
    // in two groups or moved out of order fails here.
    EXPECT_EQ(order, MainWindowScreen::all());
    const std::tuple<Screen, const char *, const char *> cases[] = {
        {Screen::timer, "Timer", "timer"},
        {Screen::verdale, "Verdale", "link"},
        {Screen::stats, "Stats", "chart.bar"},
        {Screen::history, "History", "list.bullet"},
        {Screen::modes, "Modes", "square.grid.2x2"},
        {Screen::settings, "Settings", "gearshape"},
        {Screen::diagnostics, "Diagnostics", "stethoscope"},
    };
    for (const auto &[screen, title, symbol] : cases) {
        EXPECT_EQ(MainWindowScreen::title(screen), QString::fromLatin1(title));
        EXPECT_EQ(MainWindowScreen::symbolName(screen), QString::fromLatin1(symbol));
    }
}

TEST_F(MainWindowSidebarTest, SidebarListsTheWindowsScreensAndAClickIsStored)
{
    MainWindowController controller(*hub);
    controller.show();
    MainWindow *window = controller.window();
    auto *sidebar = window->findChild<MainWindowSidebar *>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(rows(sidebar),
              (QStringList{QStringLiteral("Focus"), QStringLiteral("Timer"), QStringLiteral("Verdale"),
                           QStringLiteral("Review"), QStringLiteral("Stats"), QStringLiteral("History"),
                           QStringLiteral("Setup"), QStringLiteral("Modes"), QStringLiteral("Settings"),
                           QStringLiteral("Diagnostics")}));
    // The test has stored no screen so far, and the window falls back to the timer.
    EXPECT_EQ(sidebar->currentIndex(), sidebar->indexOf(Screen::timer));
    EXPECT_GE(sidebar->width(), MainWindowSidebar::minimumWidth);
    EXPECT_LE(sidebar->width(), MainWindowSidebar::maximumWidth);
    // Every row stands clear of the column's edges, the group titles too.
    settle();
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        // visualRect() answers in the viewport's coordinates. Moving it into the sidebar's own
        // makes the margins of 8 count from the column's edges, whatever space lies around the
        // viewport.
        const QRect shown = sidebar->visualRect(sidebar->model()->index(row, 0))
                                .translated(sidebar->viewport()->mapTo(sidebar, QPoint(0, 0)));
        EXPECT_GE(shown.left(), 8) << row;
        EXPECT_GE(shown.top(), 8) << row;
        EXPECT_LE(shown.right(), sidebar->width() - 8) << row;
    }

    // The selected row is one band of colour, under its symbol as beside its title.
    {
        const QRect selected = sidebar->visualRect(sidebar->currentIndex());
        const QImage picture = sidebar->viewport()->grab().toImage();
        // Two pixels below the row's top edge, to read the band's colour clear of the symbol and
        // the title. The picture is of the viewport, so visualRect() positions serve as pixel
        // positions, which holds at a device pixel ratio of 1.
        const int y = selected.top() + 2;
        EXPECT_EQ(picture.pixelColor(selected.left() + 2, y), picture.pixelColor(selected.right() - 2, y));
        EXPECT_EQ(picture.pixelColor(selected.left() + 2, y), sidebar->palette().color(QPalette::Highlight));
    }

    clickRow(sidebar, sidebar->indexOf(Screen::settings).row());
    EXPECT_EQ(hub->platform().defaults->stringValue(screenKey()),
              std::optional<QString>(QStringLiteral("settings")));
    // The click must swap the page too, not only write the key.
    EXPECT_NE(dynamic_cast<SettingsView *>(window->screenWidget()), nullptr);
    // A header is not a screen.
    clickRow(sidebar, 0);
    // Row 0 is the "Focus" title. Clicking it has to leave the settings screen chosen just before.
    EXPECT_EQ(window->screen(), Screen::settings);

    // Another part writes the key and asks for the window.
    hub->platform().defaults->set(screenKey(), QStringLiteral("modes"));
    // The key is written before show(), and the checks come after it: showing a window that is
    // already open must take up the stored screen again.
    controller.show();
    EXPECT_NE(dynamic_cast<ModesScreenView *>(window->screenWidget()), nullptr);
    EXPECT_EQ(sidebar->currentIndex(), sidebar->indexOf(Screen::modes));

    // A screen added again replaces the one before; its row stays where it was.
    window->addScreen(Screen::verdale, [] { return new QLabel(QStringLiteral("verdale")); });
    // Verdale must not appear twice or move to the end, and the modes screen, open during the
    // replacement, must stay current.
    EXPECT_EQ(rows(sidebar),
              (QStringList{QStringLiteral("Focus"), QStringLiteral("Timer"), QStringLiteral("Verdale"),
                           QStringLiteral("Review"), QStringLiteral("Stats"), QStringLiteral("History"),
                           QStringLiteral("Setup"), QStringLiteral("Modes"), QStringLiteral("Settings"),
                           QStringLiteral("Diagnostics")}));
    EXPECT_EQ(sidebar->currentIndex(), sidebar->indexOf(Screen::modes));

    // Stored names are matched by exact case. "Modes" is not "modes", so the window shows the
    // timer, and the value in the store is left as it was and not overwritten by the fallback.
    hub->platform().defaults->set(screenKey(), QStringLiteral("Modes"));
    controller.show();
    EXPECT_EQ(sidebar->currentIndex(), sidebar->indexOf(Screen::timer));
    EXPECT_EQ(hub->platform().defaults->stringValue(screenKey()),
              std::optional<QString>(QStringLiteral("Modes")));
    settle();
    savePicture(window, QStringLiteral("main-window-timer"));
}

// The keys go from screen to screen, over the group titles, and show the screen they land on,
// marked in the sidebar as a click marks it; the row the keys stand on carries the focus mark.
// They moved a highlight, onto the titles too, and the screen stayed.
TEST_F(MainWindowSidebarTest, TheKeysShowTheNextOrPreviousScreen)
{
    MainWindowController controller(*hub);
    controller.show();
    MainWindow *window = controller.window();
    auto *sidebar = window->findChild<MainWindowSidebar *>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(tabTo(sidebar));
    // The event goes straight to the sidebar, without the window system, so the test does not
    // depend on which window the desktop holds active. settle() runs before anything is read.
    const auto press = [sidebar](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sidebar, &event);
        settle();
    };
    // Each step starts from the screen the one before it reached, so the order matters. The second
    // Down goes from row 2 to row 4, over "Review". Up on the timer stays there, as only a title
    // lies above it, and Down on the last row stays too. With this short list, Page Down and Page
    // Up reach the same rows as End and Home.
    const std::pair<Qt::Key, Screen> steps[] = {
        {Qt::Key_Down, Screen::verdale},
        {Qt::Key_Down, Screen::stats},
        {Qt::Key_Down, Screen::history},
        {Qt::Key_Down, Screen::modes},
        {Qt::Key_Up, Screen::history},
        {Qt::Key_Up, Screen::stats},
        {Qt::Key_Up, Screen::verdale},
        {Qt::Key_Up, Screen::timer},
        {Qt::Key_Up, Screen::timer},
        {Qt::Key_End, Screen::diagnostics},
        {Qt::Key_Down, Screen::diagnostics},
        {Qt::Key_Home, Screen::timer},
        {Qt::Key_PageDown, Screen::diagnostics},
        {Qt::Key_PageUp, Screen::timer},
    };
    int step = 0;
    for (const auto &[key, screen] : steps) {
        // The step's number tells a failure's place, since some steps have the same key and the
        // same screen.
        SCOPED_TRACE(step++);
        press(key);
        EXPECT_EQ(window->screen(), screen);
        EXPECT_EQ(hub->platform().defaults->stringValue(screenKey()),
                  std::optional<QString>(MainWindowScreen::rawValue(screen)));
        EXPECT_EQ(sidebar->currentIndex(), sidebar->indexOf(screen));
        // Qt keeps the current row and the selection apart, so both are checked: exactly one row
        // is selected, with none left behind from the step before.
        EXPECT_EQ(sidebar->selectionModel()->selectedIndexes(), QModelIndexList{sidebar->indexOf(screen)});
    }
    // Moves from the timer to Verdale. The "Review" title is now the very next row, which is what
    // the letter r typed below would land on if titles could be found.
    press(Qt::Key_Down);

    // The focus mark: a ring of the highlighted text's colour inside the row's band.
    const QRect row = sidebar->visualRect(sidebar->currentIndex());
    const QImage picture = sidebar->viewport()->grab().toImage();
    // One pixel in from the left edge at half height, and below one pixel in from the top at half
    // width, both lie on the ring. Four pixels in from the corner is past it, on the band's own
    // colour.
    const QColor ring = picture.pixelColor(row.left() + 1, row.center().y());
    EXPECT_EQ(ring, sidebar->palette().color(QPalette::HighlightedText));
    EXPECT_EQ(picture.pixelColor(row.center().x(), row.top() + 1), ring);
    EXPECT_EQ(picture.pixelColor(row.left() + 4, row.top() + 4),
              sidebar->palette().color(QPalette::Highlight));

    // Typing a title's first letter does not stop on the title.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    // No screen's title starts with r, so the current row has to stay on the screen shown.
    QApplication::sendEvent(sidebar, &letter);
    EXPECT_EQ(sidebar->currentIndex(), sidebar->indexOf(window->screen()));

    // Return stores the row's screen, also the timer shown for a value that names no screen.
    hub->platform().defaults->set(screenKey(), QStringLiteral("Stats"));
    controller.show();
    ASSERT_EQ(window->screen(), Screen::timer);
    // The timer's row is already current, so no change of row can store it. Return itself has to
    // replace "Stats" with "timer".
    press(Qt::Key_Return);
    EXPECT_EQ(hub->platform().defaults->stringValue(screenKey()),
              std::optional<QString>(QStringLiteral("timer")));
}

// Typing a screen's name goes to that screen, past the group titles on the way ("Setup" lies
// between Stats and Settings), as the arrows go past them.
TEST_F(MainWindowSidebarTest, TypingAScreensNameShowsIt)
{
    // However slowly the screens open on a busy machine, the letters of a case count as typed
    // together.
    const int interval = QApplication::keyboardInputInterval();
    // One hour, in milliseconds. The setting belongs to the whole application, so the guard below
    // puts the old value back, also when an ASSERT leaves the test early.
    QApplication::setKeyboardInputInterval(3600 * 1000);
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    // The search starts below the current row and wraps round. From Stats, "s" passes "Setup" and
    // finds Settings; from Settings it goes round the end to Stats. From the timer, "s" alone
    // would find Stats, and "se" and "set" also fit "Setup", so the longer cases show that the
    // letters are joined and the title is still passed over.
    const struct {
        Screen from;
        const char *typed;
        Screen reached;
    } cases[] = {
        {Screen::stats, "s", Screen::settings},
        {Screen::settings, "s", Screen::stats},
        {Screen::timer, "se", Screen::settings},
        {Screen::timer, "settings", Screen::settings},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << MainWindowScreen::rawValue(c.from).toStdString() << ", \"" << c.typed << '"');
        hub->platform().defaults->set(screenKey(), MainWindowScreen::rawValue(c.from));
        // A new controller and sidebar for each case, so that letters typed in one are not joined
        // to those of the next under the hour-long interval. The key is set first, so the window
        // opens on the case's starting screen.
        MainWindowController controller(*hub);
        controller.show();
        MainWindow *window = controller.window();
        auto *sidebar = window->findChild<MainWindowSidebar *>(QStringLiteral("sidebar"));
        ASSERT_NE(sidebar, nullptr);
        ASSERT_TRUE(tabTo(sidebar));
        ASSERT_EQ(sidebar->currentIndex(), sidebar->indexOf(c.from));
        QTest::keyClicks(sidebar, QLatin1String(c.typed));
        settle();
        EXPECT_EQ(MainWindowScreen::rawValue(window->screen()), MainWindowScreen::rawValue(c.reached));
        EXPECT_EQ(sidebar->currentIndex().row(), sidebar->indexOf(c.reached).row());
        EXPECT_EQ(hub->platform().defaults->stringValue(screenKey()),
                  std::optional<QString>(MainWindowScreen::rawValue(c.reached)));
    }
}

TEST_F(MainWindowSidebarTest, SessionBarFollowsTheSessionAndItsButtons)
{
    QWidget window;
    // The window is the parent and deletes the bar, so the test holds only a reference. No layout
    // is set on the window, which is why both are sized by hand.
    auto &bar = *new SessionBarView(*hub, &window);
    window.resize(620, 40);
    bar.resize(620, 40);
    window.show();
    // The window is shown, so the bar is hidden on its own account: there is no session yet.
    EXPECT_FALSE(bar.isVisible());
    hub->startSession(work, 25 * 60);
    hub.advance(1);
    EXPECT_TRUE(bar.isVisible());
    // Laid out: a name that fits is shown whole.
    settle();
    // Looks the label up and reads it at each call, so it gives the text of that moment.
    auto text = [&](const char *name) { return bar.findChild<QLabel *>(QLatin1String(name))->text(); };
    EXPECT_EQ(text("sessionBarName"), work.name);
    EXPECT_EQ(text("sessionBarCountdown"), QStringLiteral("24:59"));
    // isVisibleTo() asks whether the label itself is hidden, apart from whether the bar and its
    // window are on screen.
    EXPECT_FALSE(bar.findChild<QLabel *>(QStringLiteral("sessionBarLink"))->isVisibleTo(&bar));
    EXPECT_EQ(bar.model().state().symbolName, QStringLiteral("timer"));
    EXPECT_EQ(bar.model().state().tint, ColorRole::purple);
    settle();
    savePicture(&bar, QStringLiteral("session-bar-running"));

    bar.findChild<QToolButton *>(QStringLiteral("sessionBarPause"))->click();
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::paused);
    EXPECT_EQ(bar.model().state().symbolName, QStringLiteral("pause.circle.fill"));
    EXPECT_FALSE(bar.findChild<QToolButton *>(QStringLiteral("sessionBarPause"))->isVisibleTo(&bar));
    // Half a minute passes while the session is paused, and the countdown must still read 24:59.
    hub.advance(30);
    EXPECT_EQ(text("sessionBarCountdown"), QStringLiteral("24:59"));
    bar.findChild<QToolButton *>(QStringLiteral("sessionBarResume"))->click();
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::running);
    bar.findChild<QToolButton *>(QStringLiteral("sessionBarEnd"))->click();
    // Ending removes the session at once, with no question in between, and the bar hides with it.
    EXPECT_FALSE(hub->sessions().currentSession().has_value());
    EXPECT_FALSE(bar.isVisible());
}

// The texts sit side by side at their own widths, 12 apart, and the buttons keep to the right
// edge; a name or link too long for the bar ends in "…" and the countdown stays whole.
TEST_F(MainWindowSidebarTest, SessionBarTextsSitSideBySide)
{
    const QString longName = QStringLiteral("Deep work on the quarterly planning document before the review");
    struct Case {
        const char *what;
        bool linked;
        bool longName;
        int width;
    };
    // At 700 the short name fits whole, with or without a link. At 560 the long name and the link
    // do not fit together, so the shortening is tested.
    for (const Case &c : {Case{"no link", false, false, 700}, Case{"a link", true, false, 700},
                          Case{"a long name and link", true, true, 560}}) {
        SCOPED_TRACE(c.what);
        FocusMode shown = work;
        if (c.longName) {
            shown.name = longName;
            hub->modes().update(shown);
        }
        QWidget window;
        auto &bar = *new SessionBarView(*hub, &window);
        window.resize(c.width, 40);
        bar.resize(c.width, 40);
        window.show();
        // Left empty for a case without a link, which starts the session with none.
        std::optional<SessionLink> link;
        if (c.linked)
            link = taskLink(QStringLiteral("t1"), QStringLiteral("Write the report for the garden club"),
                            hub->clock().now());
        hub->startSession(shown, 25 * 60, link);
        hub.advance(1);
        settle();
        const auto *name = bar.findChild<QLabel *>(QStringLiteral("sessionBarName"));
        const auto *countdown = bar.findChild<QLabel *>(QStringLiteral("sessionBarCountdown"));
        const auto *linkText = bar.findChild<QLabel *>(QStringLiteral("sessionBarLink"));
        const auto *pause = bar.findChild<QWidget *>(QStringLiteral("sessionBarPause"));
        const auto *end = bar.findChild<QWidget *>(QStringLiteral("sessionBarEnd"));
        ASSERT_TRUE(name && countdown && linkText && pause && end);
        if (c.longName) {
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
            // The name gives up only its end, but the link may vanish altogether when no room is
            // left for it.
            EXPECT_TRUE(linkText->text().isEmpty() || linkText->text().endsWith(QChar(0x2026)))
                << linkText->text().toStdString();
        } else {
            EXPECT_EQ(name->text(), shown.name);
            // A label stretched past its text would still show the whole name but push the
            // countdown away from it, so its width has to be exactly what the text needs.
            EXPECT_EQ(name->width(), name->sizeHint().width());
        }
        EXPECT_EQ(countdown->text(), QStringLiteral("24:59"));
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach its edge
        // before the gap of 12. A name at 40 that is 100 wide has right() 139, and the countdown
        // starts at 152.
        EXPECT_EQ(countdown->x(), name->geometry().right() + 1 + 12);
        EXPECT_EQ(countdown->width(), countdown->sizeHint().width());
        if (c.linked) {
            EXPECT_EQ(linkText->x(), countdown->geometry().right() + 1 + 12);
            EXPECT_LT(linkText->geometry().right(), pause->x());
        }
        // The End button is placed in the bar's coordinates, whatever it is nested in. Its edge
        // stands 16 from the bar's: at 684 in a bar 700 wide.
        EXPECT_EQ(end->mapTo(&bar, end->rect().topRight()).x() + 1, bar.width() - 16);
        // The hub is shared by the three cases, so the session is ended here and the next case
        // starts without one.
        hub->sessions().end(true);
    }
}

TEST(SessionBarState, NamesCountdownAndLink)
{
    const QDateTime start = hubStart();
    Session session = test::session(SessionType::breakTime, start, 300);
    // With no mode name, the state has to take its name from the session's type.
    session.modeName.reset();
    // The session lasts 300 seconds and is looked at after 400, so 100 seconds past its end.
    SessionBarModel::State state = SessionBarModel::state(session, start.addSecs(400), ColorRole::green);
    EXPECT_EQ(state.name, QStringLiteral("Break"));
    EXPECT_EQ(state.countdown, QStringLiteral("00:00")) << "past its end: never negative";
    EXPECT_FALSE(state.linkText.has_value());
    session.links.append(test::taskLink(QStringLiteral("t1"), QStringLiteral("Write the report"), start));
    // 60 of the 300 seconds are gone, which leaves 240, shown as 04:00. The link appended above
    // now gives a text, with its dot in front.
    state = SessionBarModel::state(session, start.addSecs(60), ColorRole::green);
    EXPECT_EQ(state.linkText, std::optional<QString>(QStringLiteral("· Write the report")));
    EXPECT_EQ(state.countdown, QStringLiteral("04:00"));
    EXPECT_FALSE(SessionBarModel::state(std::nullopt, start, ColorRole::green).isVisible);

    // A failed save shows the bar with or without a session.
    const Error full{QStringLiteral("cannot write /x/history.1.tmp: No space left on device")};
    // The expected text comes from the same function the other figures use, so these checks cover
    // that the state carries the warning, not how it is worded.
    const std::optional<QString> warning = SessionFigures::saveWarning(full);
    state = SessionBarModel::state(std::nullopt, start, ColorRole::green, full);
    EXPECT_TRUE(state.isVisible);
    // The bar can be visible without a session, so isVisible does not tell whether there is a name
    // or countdown to show; hasSession does.
    EXPECT_FALSE(state.hasSession);
    EXPECT_EQ(state.saveWarning, warning);
    state = SessionBarModel::state(session, start, ColorRole::green, full);
    EXPECT_TRUE(state.hasSession);
    EXPECT_EQ(state.saveWarning, warning);
    // The same session without the error carries no warning, so the warning comes from the error
    // passed in and not from the session.
    EXPECT_FALSE(SessionBarModel::state(session, start, ColorRole::green).saveWarning);
}

} // namespace
