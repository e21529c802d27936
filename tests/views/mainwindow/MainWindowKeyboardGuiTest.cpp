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
#include "WheelTestSupport.h"
#include "planner/VerdaleTask.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeWindowManager.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "shell/Diagnostics.h"
#include "shell/OverlayPresenter.h"
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/mainwindow/MainWindowSidebar.h"
#include "views/modes/ModeEditorView.h"
#include "views/modes/ModesScreenView.h"
#include "views/prompts/OverlayViews.h"
#include "views/prompts/ScreenOverlayWindows.h"
#include "views/settings/SettingsView.h"
#include "views/stats/StatTile.h"
#include "views/tray/MenuBarContentView.h"
#include "views/tray/PopoverWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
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

// What a person works or reads with the keys: controls, and the tiles of a screen of figures.
// Anything else that takes the focus only holds them.
bool isControl(const QWidget *widget)
{
    if (widget->isWindow())
        return false;
    if (qobject_cast<const QAbstractItemView *>(widget) || dynamic_cast<const StatTile *>(widget))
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

    static void press(Qt::Key key)
    {
        pressKey(key);
        settle();
    }
    static void pressTab() { press(Qt::Key_Tab); }
    // A button answers Space as it is let go.
    static void pressSpace()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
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

    // A window lower than its forms, with modes enough that the modes' list scrolls too.
    void crowd()
    {
        platformScreen.set(900, 440);
        QList<FocusMode> modes{study, work, rest};
        for (int i = 1; i <= 9; ++i)
            modes << mode(QStringLiteral("Mode ") + QString::number(i), 25);
        hub->modes().setModes(modes);
    }

    // The mode editor open on the Modes screen, or null.
    ModeEditorView *editor()
    {
        auto *screen = dynamic_cast<ModesScreenView *>(controller.window()->screenWidget());
        return screen ? screen->editor() : nullptr;
    }

    // Every mode's length, as stored.
    QString modeLengths()
    {
        QStringList all;
        for (const FocusMode &m : hub->modes().modes())
            all << QString::number(m.defaultMinutes);
        return all.join(QLatin1Char(' '));
    }

    // The page a control scrolls with.
    static QScrollArea *pageAround(QWidget *control)
    {
        QScrollArea *page = nullptr;
        for (QWidget *w = control->parentWidget(); w && !page; w = w->parentWidget())
            page = qobject_cast<QScrollArea *>(w);
        return page;
    }

    // A control on its screen, or in the mode editor that `editorButton` opens on the Modes
    // screen; null when it is not there. The editor's block list makes its page taller than its
    // window.
    QWidget *controlIn(Screen screen, const char *name, const QString &editorButton)
    {
        QWidget *in = open(screen);
        if (screen == Screen::modes) {
            in->findChild<QAbstractButton *>(editorButton)->click();
            if (!editor())
                return nullptr;
            editor()->findChild<QAbstractButton *>(QStringLiteral("rule/blockList"))->click();
            settle();
            in = editor();
        }
        return in->findChild<QWidget *>(QLatin1String(name));
    }

    // The tray's popover over the same hub, as the app makes it.
    std::unique_ptr<PopoverWindow> makePopover()
    {
        return std::make_unique<PopoverWindow>(
            [this] {
                auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, *hub);
                auto *content = new MenuBarContentView(model);
                model->setParent(content);
                return content;
            },
            hub.fakes.clock, windowManager, hub.fakes.keyboard);
    }

    // The overlays' and the popover's.
    FakeWindowManager windowManager;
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

// Every screen's page scrolls from the keys in a small window, whatever stands on it. Tab comes
// to a stop on the screen, and from there End, Home, Page Down and Page Up move the page the
// screen shows, also from the buttons over a page, while the sidebar stays on the screen and no
// ring goes round the page. History and Stats had no stop, and there Page Down, End and Down
// moved the sidebar to another screen; the timer screen's modes kept the page keys from it.
TEST_F(MainWindowKeyboardTest, EveryPageScrollsFromTheKeysInASmallWindow)
{
    crowd();
    QList<VerdaleTask> tasks;
    for (int i = 1; i <= 8; ++i)
        tasks << task(QStringLiteral("t") + QString::number(i), QStringLiteral("Task ") + QString::number(i),
                      2, QStringLiteral("mon"));
    hub->setVerdaleTasks(tasks);
    for (int i = 0; i < 30; ++i) {
        hub->sessions().start(work, 60);
        hub.advance(60);
        hub->sessions().end(true);
    }
    // Three checks of the engine fail: their names lengthen its row, and the checks outgrow the window.
    hub->diagnostics().runSelfCheck = [] {
        QList<Diagnostics::EngineResult> results;
        for (int i = 1; i <= 3; ++i)
            results.append(
                {QStringLiteral(
                     "A session paused by sleep resumes where it stood on wake, case %1 of the sleep checks")
                     .arg(i),
                 false});
        return results;
    };

    // What has a use of its own for a key pressed below: the caret of a text field or a stepper
    // moves with Home and End, and a picker or a slider changes with the arrows (a slider with
    // the page keys too).
    const auto keepsPageKeys = [](const QWidget *control) {
        return qobject_cast<const QLineEdit *>(control) || qobject_cast<const QAbstractSpinBox *>(control) ||
               qobject_cast<const QComboBox *>(control) || qobject_cast<const QAbstractSlider *>(control);
    };
    // The page each screen shows. The planner's list reaches no planner here; its keys are
    // tried against the fake planner (VerdaleScreenNetTest), and its sign-in page fits.
    const QMap<Screen, QString> pages{{Screen::timer, QStringLiteral("timerScreen")},
                                      {Screen::stats, QStringLiteral("statsView")},
                                      {Screen::history, QStringLiteral("historyList")},
                                      {Screen::modes, QStringLiteral("modesScroll")},
                                      {Screen::settings, QStringLiteral("settingsScroll")},
                                      {Screen::diagnostics, QStringLiteral("diagnosticsList")}};
    for (Screen screen : pages.keys()) {
        SCOPED_TRACE(MainWindowScreen::rawValue(screen).toStdString());
        MainWindow *window = open(screen);
        if (screen == Screen::diagnostics) {
            auto *run = window->findChild<QAbstractButton *>(QStringLiteral("runAllButton"));
            ASSERT_NE(run, nullptr);
            run->click();
            ASSERT_TRUE(waitUntil([&] {
                if (hub->diagnostics().isRunning())
                    hub.advance(0.05);
                return !hub->diagnostics().isRunning();
            }));
            settle();
        }
        auto *page = window->screenWidget()->findChild<QAbstractScrollArea *>(pages.value(screen));
        if (!page)
            page = qobject_cast<QAbstractScrollArea *>(window->screenWidget());
        ASSERT_TRUE(page && page->objectName() == pages.value(screen));
        QScrollBar *bar = page->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the page is taller than its window";

        auto *sidebar = window->findChild<MainWindowSidebar *>(QStringLiteral("sidebar"));
        sidebar->setFocus(Qt::TabFocusReason);
        QWidget *stop = nullptr;
        for (int step = 0; step < 40 && (!stop || keepsPageKeys(stop)); ++step) {
            pressTab();
            stop = controlOf(QApplication::focusWidget());
            ASSERT_TRUE(stop && window->screenWidget()->isAncestorOf(stop))
                << "Tab reaches the screen: " << describe(stop);
        }
        ASSERT_FALSE(keepsPageKeys(stop)) << describe(stop);
        SCOPED_TRACE(describe(stop));

        press(Qt::Key_End);
        EXPECT_EQ(bar->value(), bar->maximum());
        press(Qt::Key_Home);
        EXPECT_EQ(bar->value(), bar->minimum());
        // A list's first Page Down (or Up) may only take its mark to the foot (or head) of what
        // shows; the second turns the page. A page turns one page a key.
        press(Qt::Key_PageDown);
        if (!qobject_cast<QAbstractItemView *>(page)) {
            EXPECT_EQ(bar->value(), qMin(bar->minimum() + bar->pageStep(), bar->maximum()));
        }
        press(Qt::Key_PageDown);
        const int down = bar->value();
        EXPECT_GT(down, bar->minimum());
        press(Qt::Key_PageUp);
        press(Qt::Key_PageUp);
        EXPECT_LT(bar->value(), down);
        press(Qt::Key_Down);
        press(Qt::Key_End);
        EXPECT_EQ(window->screen(), screen) << "the sidebar stayed";
        // The keys stayed on a control of the screen; a ring, where one shows, is round it.
        QWidget *focus = controlOf(QApplication::focusWidget());
        EXPECT_TRUE(focus && window->screenWidget()->isAncestorOf(focus) && isControl(focus))
            << describe(focus);
        if (const FocusRing *ring = FocusRing::shown()) {
            EXPECT_EQ(ring->target(), focus) << describe(ring->target());
        }
    }
}

} // namespace

// In a window large enough that nothing scrolls, Page Up and Down, Home and End on every control
// of every screen move nothing, leave every value and keep the keys where they were: the page
// keys tests all ran in windows small enough to scroll, and Page Down on a screen that fits
// followed a page that was not there.
TEST_F(MainWindowKeyboardTest, ThePageKeysOnAScreenThatFitsMoveNothing)
{
    platformScreen.set(2560, 1600);
    for (Screen screen : MainWindowScreen::all()) {
        SCOPED_TRACE(MainWindowScreen::rawValue(screen).toStdString());
        MainWindow *window = open(screen);
        window->resize(2400, 1500);
        settle();
        for (const QAbstractScrollArea *area :
             window->screenWidget()->findChildren<QAbstractScrollArea *>()) {
            if (area->isVisible()) {
                ASSERT_EQ(area->verticalScrollBar()->maximum(), area->verticalScrollBar()->minimum())
                    << describe(area) << " scrolls";
            }
        }
        const QList<QWidget *> stops = tabStops(window);
        ASSERT_FALSE(stops.isEmpty());
        for (QWidget *stop : stops) {
            SCOPED_TRACE(describe(stop));
            const QString value = shownValue(stop);
            for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
                SCOPED_TRACE(QKeySequence(key).toString().toStdString());
                stop->setFocus(Qt::TabFocusReason);
                press(key);
                EXPECT_EQ(window->screen(), screen) << "the sidebar stayed";
                EXPECT_EQ(controlOf(QApplication::focusWidget()), stop);
                EXPECT_EQ(shownValue(stop), value);
            }
        }
    }
}

// Page Up and Down, Home and End on a closed picker or a stepper move the page around it and
// leave its value and the stored setting, which nothing on screen would show changing. The
// arrows still change the value.
TEST_F(MainWindowKeyboardTest, ThePageKeysOnAPickerOrAStepperMoveThePageNotTheValue)
{
    crowd();
    const struct {
        const char *control;
        Screen screen;
        Qt::Key arrow;
        std::function<QString()> stored;
    } cases[] = {
        {"sound/sessionEnd", Screen::settings, Qt::Key_Down,
         [this] { return hub->preferences().soundName(SoundEvent::sessionEnd); }},
        {"autoStartStepper", Screen::settings, Qt::Key_Up,
         [this] { return QString::number(hub->preferences().autoStartDelay()); }},
        {"graceStepper", Screen::settings, Qt::Key_Up,
         [this] { return QString::number(hub->preferences().distractionGracePeriod()); }},
        {"lengthStepper", Screen::modes, Qt::Key_Up,
         [&] { return QString::number(editor()->model().state().mode.defaultMinutes); }},
        {"minutesStepper", Screen::timer, Qt::Key_Up, [this] { return modeLengths(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        QWidget *control = controlIn(c.screen, c.control, QStringLiteral("edit/") + uuidText(work.id));
        ASSERT_NE(control, nullptr);
        QScrollArea *page = pageAround(control);
        ASSERT_NE(page, nullptr);
        QScrollBar *bar = page->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 1) << "the page is taller than its window";
        ASSERT_TRUE(tabTo(control));
        const QString value = shownValue(control);
        const QString stored = c.stored();
        const int middle = bar->maximum() / 2;
        for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
            SCOPED_TRACE(QKeySequence(key).toString().toStdString());
            bar->setValue(middle);
            press(key);
            EXPECT_EQ(shownValue(control), value);
            EXPECT_EQ(c.stored(), stored);
            if (key == Qt::Key_PageDown || key == Qt::Key_End) {
                EXPECT_GT(bar->value(), middle);
            } else {
                EXPECT_LT(bar->value(), middle);
            }
        }
        press(c.arrow);
        EXPECT_NE(shownValue(control), value);
        EXPECT_NE(c.stored(), stored);
        if (editor())
            editor()->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
        settle();
    }
}

// The wheel turned over a picker or a stepper the user just clicked scrolls the page around it:
// it changed and saved the value (a sound, the grace period from 3 s to 0 s, a new mode's length),
// and nothing on screen said so. The value changes by the control's own keys.
TEST_F(MainWindowKeyboardTest, TheWheelOverAClickedPickerOrStepperMovesThePageNotTheValue)
{
    crowd();
    hub->preferences().setDistractionGracePeriod(3);
    const auto edited = [&]() -> QString {
        const FocusMode shown = editor()->model().state().mode;
        return QString::number(shown.defaultMinutes) + QLatin1Char(' ') + QString::number(int(shown.kind));
    };
    const struct {
        const char *control;
        Screen screen;
        Qt::Key arrow;
        std::function<QString()> stored;
    } cases[] = {
        {"sound/sessionEnd", Screen::settings, Qt::Key_Down,
         [this] { return hub->preferences().soundName(SoundEvent::sessionEnd); }},
        {"sound/breakEnd", Screen::settings, Qt::Key_Down,
         [this] { return hub->preferences().soundName(SoundEvent::breakEnd); }},
        {"graceStepper", Screen::settings, Qt::Key_Down,
         [this] { return QString::number(hub->preferences().distractionGracePeriod()); }},
        {"autoStartStepper", Screen::settings, Qt::Key_Up,
         [this] { return QString::number(hub->preferences().autoStartDelay()); }},
        {"lengthStepper", Screen::modes, Qt::Key_Down, edited},
        {"kindPicker", Screen::modes, Qt::Key_Down, edited},
        {"minutesStepper", Screen::timer, Qt::Key_Up, [this] { return modeLengths(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        QWidget *control = controlIn(c.screen, c.control, QStringLiteral("newModeButton"));
        ASSERT_NE(control, nullptr);
        QScrollArea *page = pageAround(control);
        ASSERT_NE(page, nullptr);
        QScrollBar *bar = page->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 1) << "the page is taller than its window";
        page->ensureWidgetVisible(control);
        settle();
        clickInto(control);
        ASSERT_TRUE(control->hasFocus());
        const QString value = shownValue(control);
        const QString stored = c.stored();
        int turns = 0;
        for (const int notches : {-1, 1}) {
            SCOPED_TRACE(notches < 0 ? "towards the user" : "away from the user");
            bar->setValue(bar->maximum() / 2);
            page->ensureWidgetVisible(control);
            settle();
            const int position = bar->value();
            // The page has no room that way with the control in sight.
            if (position == (notches < 0 ? bar->maximum() : bar->minimum()))
                continue;
            ++turns;
            turnWheel(control, notches);
            settle();
            EXPECT_EQ(shownValue(control), value);
            EXPECT_EQ(c.stored(), stored);
            EXPECT_NE(bar->value(), position) << "the page scrolled";
            EXPECT_TRUE(control->hasFocus());
        }
        EXPECT_GT(turns, 0);
        press(c.arrow);
        EXPECT_NE(shownValue(control), value) << "its own keys change it";
        EXPECT_NE(c.stored(), stored);
        if (editor())
            editor()->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
        settle();
    }
}

// On the Timer screen a start or an end from the keys leaves the keyboard where the popover does,
// on the control that takes the pressed one's place: Pause after a start, Resume after Pause, the
// chooser's Start after End, never the sidebar.
TEST_F(MainWindowKeyboardTest, AStartAPauseOrAnEndFromTheKeysLeavesTheKeyboardOnTheTimerScreen)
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
        // Pause and Resume take each other's place with the keyboard, which must not go on to
        // End, where the next Space would end the session.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        expectKeyboardOn(QStringLiteral("resumeButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        expectKeyboardOn(QStringLiteral("pauseButton"));

        auto *end = window->screenWidget()->findChild<QWidget *>(QStringLiteral("endButton"));
        ASSERT_TRUE(tabTo(end));
        QTest::keyClick(end, Qt::Key_Space);
        ASSERT_FALSE(hub->sessions().currentSession());
        expectKeyboardOn(QStringLiteral("startButton"));
    }
    usePointer();
}

// The session bar above another screen: Pause and Resume hand the keyboard to each other, and End
// gives it back to the sidebar. It went on to End after Pause, and after End to the screen's
// first control, on the planner's screen "Sign out".
TEST_F(MainWindowKeyboardTest, TheSessionBarKeepsTheKeyboardOffTheScreenBelowIt)
{
    MainWindow *window = open(Screen::history);
    hub->startSession(work);
    settle();
    const auto keyboardOn = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->isVisible() ? focus->objectName() : QStringLiteral("nothing");
    };
    auto *pause = window->findChild<QWidget *>(QStringLiteral("sessionBarPause"));
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(tabTo(pause));
    QTest::keyClick(pause, Qt::Key_Space);
    EXPECT_EQ(keyboardOn(), QStringLiteral("sessionBarResume"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(keyboardOn(), QStringLiteral("sessionBarPause"));

    auto *end = window->findChild<QWidget *>(QStringLiteral("sessionBarEnd"));
    ASSERT_TRUE(tabTo(end));
    QTest::keyClick(end, Qt::Key_Space);
    ASSERT_FALSE(hub->sessions().currentSession());
    EXPECT_EQ(keyboardOn(), QStringLiteral("sidebar"));
    EXPECT_EQ(window->screen(), Screen::history);
    usePointer();
}

// Wherever a pause or a resume comes from, the main window's keyboard stays on Pause or Resume,
// whichever shows, on the timer screen and in the session bar over another screen, and the
// popover's on its own: a Space there pauses or resumes, and the session goes on, never ended from
// End nor lost on a hidden Pause.
TEST_F(MainWindowKeyboardTest, APauseOrAResumeFromElsewhereLeavesTheKeyboardOnPauseOrResume)
{
    enum class Source { sleepElsewhere, wakePrompt, popover, windowUnderPopover };
    struct Case {
        const char *name;
        Source source;
        bool startsPaused;
        bool endsPaused;
    };
    const Case cases[] = {
        {"the screens sleep while another application has the keys", Source::sleepElsewhere, false, true},
        {"the screens sleep and wake, Resume on the wake prompt", Source::wakePrompt, false, false},
        {"Pause in the popover", Source::popover, false, true},
        {"Resume in the popover", Source::popover, true, false},
        {"Pause in the main window under the popover", Source::windowUnderPopover, false, true},
    };
    struct Place {
        Screen screen;
        QString pause;
        QString resume;
    };
    const Place places[] = {
        {Screen::timer, QStringLiteral("pauseButton"), QStringLiteral("resumeButton")},
        {Screen::history, QStringLiteral("sessionBarPause"), QStringLiteral("sessionBarResume")},
    };
    installOverlayViews(*hub, windowManager);
    std::unique_ptr<PopoverWindow> popover = makePopover();
    const auto isPaused = [this] {
        const std::optional<Session> &session = hub->sessions().currentSession();
        return session && session->status == SessionStatus::paused;
    };

    for (const Place &place : places) {
        for (const Case &c : cases) {
            SCOPED_TRACE(MainWindowScreen::rawValue(place.screen).toStdString() + ": " + c.name);
            hub->startSession(work);
            if (c.startsPaused)
                hub->sessions().pause(PauseReason::user);
            MainWindow *window = open(place.screen);
            auto *shown = window->findChild<QAbstractButton *>(c.startsPaused ? place.resume : place.pause);
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(tabTo(shown));

            switch (c.source) {
            case Source::sleepElsewhere:
                QApplication::setActiveWindow(nullptr);
                hub.fakes.sleepWake.screensSleep();
                break;
            case Source::wakePrompt: {
                hub.fakes.sleepWake.screensSleep();
                hub.fakes.sleepWake.screensWake();
                auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
                ASSERT_EQ(windows.count(), 1);
                auto *resume = windows.windows().first()->content()->findChild<QWidget *>(
                    QStringLiteral("resumeButton"));
                ASSERT_NE(resume, nullptr);
                ASSERT_TRUE(tabTo(resume));
                // A deliberate key, once the keyboard has been still.
                hub.advance(KeyGate::quietSeconds);
                pressSpace();
                ASSERT_EQ(hub->overlay().windows().count(), 0);
                break;
            }
            case Source::popover:
            case Source::windowUnderPopover: {
                popover->open(QRect(600, 2, 22, 22));
                ASSERT_TRUE(popover->isVisible());
                // The window system's activation comes through the event loop.
                settle();
                if (c.source == Source::popover)
                    pressSpace();
                else
                    shown->click();
                // The popover keeps the keys, on its own Pause or Resume.
                QWidget *focus = QApplication::focusWidget();
                ASSERT_TRUE(focus && popover->isAncestorOf(focus)) << describe(focus);
                EXPECT_EQ(focus->objectName(),
                          c.endsPaused ? QStringLiteral("resumeButton") : QStringLiteral("pauseButton"));
                press(Qt::Key_Escape);
                ASSERT_FALSE(popover->isVisible());
                break;
            }
            }
            const bool paused = isPaused();
            ASSERT_EQ(paused, c.endsPaused);

            // Back in the main window.
            window->activateWindow();
            QApplication::setActiveWindow(window);
            settle();
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus->objectName(), paused ? place.resume : place.pause) << describe(focus);
            EXPECT_TRUE(focus->isVisible());
            ASSERT_NE(FocusRing::shown(), nullptr);
            EXPECT_EQ(FocusRing::shown()->target(), focus);
            pressSpace();
            ASSERT_TRUE(hub->sessions().currentSession()) << "Space ended the session";
            EXPECT_EQ(isPaused(), !paused);
            hub->sessions().end(true);
            settle();
        }
    }
    usePointer();
}

// The keyboard elsewhere in the main window stays where it is while a session runs or waits
// paused, the clock drawing its block or bar again each second, and when a pause or a resume
// comes from elsewhere: it is never pulled onto Pause or Resume, where the next Space would
// pause or resume.
TEST_F(MainWindowKeyboardTest, TheKeyboardElsewhereStaysThereAsTheSessionGoesOn)
{
    struct Case {
        const char *name;
        Screen screen;
        const char *keyboardOn;
        bool paused;
    };
    const Case cases[] = {
        {"the sidebar, the Timer screen", Screen::timer, "sidebar", false},
        {"the sidebar, the Timer screen, paused", Screen::timer, "sidebar", true},
        {"the sidebar, the bar over the history", Screen::history, "sidebar", false},
        {"a field, the bar over the settings", Screen::settings, "graceStepper", false},
        {"a field, the bar over the settings, paused", Screen::settings, "graceStepper", true},
    };
    const auto status = [this] { return hub->sessions().currentSession()->status; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hub->startSession(work);
        if (c.paused)
            hub->sessions().pause(PauseReason::user);
        MainWindow *window = open(c.screen);
        auto *control = window->findChild<QWidget *>(QLatin1String(c.keyboardOn));
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible());
        ASSERT_TRUE(tabTo(control));
        QWidget *focus = QApplication::focusWidget();
        for (const bool elsewhere : {false, true}) {
            SCOPED_TRACE(elsewhere ? "paused or resumed from elsewhere" : "the clock runs");
            if (elsewhere && status() == SessionStatus::paused)
                hub->sessions().resume();
            else if (elsewhere)
                hub->sessions().pause(PauseReason::user);
            for (int second = 0; second < 3; ++second) {
                hub.advance(1);
                settle();
            }
            EXPECT_EQ(QApplication::focusWidget(), focus) << describe(QApplication::focusWidget());
        }
        const SessionStatus before = status();
        pressSpace();
        ASSERT_TRUE(hub->sessions().currentSession());
        EXPECT_EQ(status(), before) << "Space paused or resumed";
        hub->sessions().end(true);
        settle();
    }
    usePointer();
}

// "Stop loop" takes the loop strip away; the keyboard that pressed it stays on the session's
// block, on Pause or Resume, whether it was pressed on the Timer screen or in the popover over
// it, where the popover's own keyboard stays on its block too, not on the sidebar or on Stats.
TEST_F(MainWindowKeyboardTest, StopLoopLeavesTheKeyboardOnPauseOrResume)
{
    CycleSettings loop = hub->preferences().cycle();
    loop.isEnabled = true;
    hub->preferences().setCycle(loop);
    std::unique_ptr<PopoverWindow> popover = makePopover();
    struct Case {
        const char *name;
        bool inPopover;
        bool paused;
    };
    const Case cases[] = {
        {"on the Timer screen", false, false},
        {"on the Timer screen, paused", false, true},
        {"in the popover", true, false},
        {"in the popover, paused", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hub->startSession(work);
        if (c.paused)
            hub->sessions().pause(PauseReason::user);
        MainWindow *window = open(Screen::timer);
        auto *stop = window->screenWidget()->findChild<QWidget *>(QStringLiteral("stopLoopButton"));
        ASSERT_NE(stop, nullptr);
        ASSERT_TRUE(tabTo(stop));
        const QString heir = c.paused ? QStringLiteral("resumeButton") : QStringLiteral("pauseButton");
        if (c.inPopover) {
            popover->open(QRect(600, 2, 22, 22));
            ASSERT_TRUE(popover->isVisible());
            // The window system's activation comes through the event loop.
            settle();
            for (int step = 0; step < 10 && QApplication::focusWidget()->objectName() != stop->objectName();
                 ++step)
                press(Qt::Key_Tab);
            ASSERT_TRUE(popover->isAncestorOf(QApplication::focusWidget()));
            ASSERT_EQ(QApplication::focusWidget()->objectName(), stop->objectName());
            pressSpace();
            ASSERT_TRUE(hub->cycle().isStopped());
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus->objectName(), heir) << describe(focus);
            EXPECT_TRUE(popover->isAncestorOf(focus) && focus->isVisible());
            press(Qt::Key_Escape);
            ASSERT_FALSE(popover->isVisible());
            window->activateWindow();
            QApplication::setActiveWindow(window);
        } else {
            pressSpace();
        }
        settle();
        ASSERT_TRUE(hub->cycle().isStopped());
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), heir) << describe(focus);
        EXPECT_TRUE(window->screenWidget()->isAncestorOf(focus) && focus->isVisible());
        ASSERT_NE(FocusRing::shown(), nullptr);
        EXPECT_EQ(FocusRing::shown()->target(), focus);
        hub->sessions().end(true);
        settle();
    }
    usePointer();
}

// "Pause blocking 5m" and "Resume blocking" take each other's place, the keyboard with them, on
// the Timer screen and in the popover: it never goes on to another control, where the next Space
// would act on something the user did not choose.
TEST_F(MainWindowKeyboardTest, PauseAndResumeBlockingHandEachOtherTheKeyboard)
{
    FocusMode blocking = work;
    blocking.blockedSites = {QStringLiteral("news.example.com")};
    hub->modes().setModes({study, blocking, rest});
    std::unique_ptr<PopoverWindow> popover = makePopover();
    for (const bool inPopover : {false, true}) {
        SCOPED_TRACE(inPopover ? "in the popover" : "on the Timer screen");
        hub->startSession(blocking);
        MainWindow *window = open(Screen::timer);
        QWidget *in = window->screenWidget();
        if (inPopover) {
            popover->open(QRect(600, 2, 22, 22));
            ASSERT_TRUE(popover->isVisible());
            // The window system's activation comes through the event loop.
            settle();
            in = popover.get();
        }
        auto *pause = in->findChild<QWidget *>(QStringLiteral("pauseBlockingButton"));
        ASSERT_NE(pause, nullptr);
        ASSERT_TRUE(tabTo(pause));
        for (const bool paused : {true, false}) {
            pressSpace();
            ASSERT_EQ(hub->blockingPausedUntil().has_value(), paused);
            settle();
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus->objectName(),
                      paused ? QStringLiteral("resumeBlockingButton") : QStringLiteral("pauseBlockingButton"))
                << describe(focus);
            EXPECT_TRUE(in->isAncestorOf(focus) && focus->isVisible());
            ASSERT_NE(FocusRing::shown(), nullptr);
            EXPECT_EQ(FocusRing::shown()->target(), focus);
        }
        ASSERT_TRUE(hub->sessions().currentSession());
        if (inPopover) {
            press(Qt::Key_Escape);
            ASSERT_FALSE(popover->isVisible());
        }
        hub->sessions().end(true);
        settle();
    }
    usePointer();
}
