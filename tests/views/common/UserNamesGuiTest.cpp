// A name the user gave (a mode, a task) is shown as typed on every control that carries it, and
// never makes an Alt shortcut there: "R&D" read as "RD" with the D underlined, and Alt+D, a
// common chord in shells and browsers, pressed the Start of a prompt that came up.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeysTestSupport.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "shell/OverlayPresenter.h"
#include "views/common/KeyGate.h"
#include "views/common/TypedText.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/prompts/OverlayViews.h"
#include "views/session/SessionPanelModel.h"
#include "views/tray/MenuBarContentView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace stillwick {
namespace {

using namespace test;
using Screen = MainWindowScreen::Screen;

// A control's text as the user sees it, and the text Qt reads a shortcut from (none for a label
// without a buddy, or a card that paints its own name).
struct Text {
    QString shown;
    QString shortcutFrom;
};

// The casts are tried in turn and the first type that fits decides. A null control, or one of
// another type, gives an empty Text, since qobject_cast passes null through.
Text textOf(QObject *control)
{
    if (auto *action = qobject_cast<QAction *>(control))
        return {drawnText(action->text()), action->text()};
    // Qt reads "&" in a plain label as a shortcut only when the label has a buddy to hand the
    // focus to. Without one the text is already what is drawn, so it is compared unchanged.
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->buddy() ? Text{drawnText(label->text()), label->text()} : Text{label->text(), {}};
    auto *button = qobject_cast<QAbstractButton *>(control);
    if (!button)
        return {};
    // A button without text is judged by its accessible name. Its shortcut text stays empty, so
    // the mnemonic check passes at once and the key press in the test is what probes it.
    if (button->text().isEmpty())
        return {button->accessibleName(), {}};
    return {drawnText(button->text()), button->text()};
}

// A surface shown with the user's name on it, the control that carries it, and where keys go
// there: the window, or the menu the control is in, opened.
struct Shown {
    // Null when the Desk's window controller keeps the window instead. When set, it must live as
    // long as `control` and `keys`, which are plain pointers and own nothing.
    std::unique_ptr<QWidget> owner;
    QObject *control = nullptr;
    // Null if there was no menu to open, which the test reports before it sends a key.
    QWidget *keys = nullptr;
};

// QApplication::focusWidget() answers for the active window, so the window is shown and made
// active before a key is sent or the focus is read.
void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    settle();
}

QWidget *keysOf(QWidget *window)
{
    activate(window);
    return window;
}

// The menu a tool button opens, open, as the keys meet it.
QWidget *openMenu(QToolButton *button)
{
    QMenu *menu = button ? button->menu() : nullptr;
    if (!menu)
        return nullptr;
    // popup() returns at once, where exec() would wait for the menu to close and leave the test no
    // chance to send a key.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    settle();
    return menu;
}

// A hub signed in to the planner, and the windows shown over it.
struct Desk {

    // A focus mode of 25 minutes and a break of 5, and the hub's own modes gone.
    void useModes(const QString &focusName, const QString &breakName)
    {
        // Both modes are kept because the cases need their ids afterwards, for object names that
        // begin with "mode/" or "modeRow/", and start sessions from the focus mode.
        focus = test::mode(focusName, ModeKind::focus, 25);
        rest = test::mode(breakName, ModeKind::rest, 5);
        hub->modes().setModes({focus, rest});
    }

    Shown popover(const char *control)
    {
        // The view takes the model in its constructor, so the model is made first without a parent
        // and handed to the view afterwards. From then on deleting the view deletes the model too.
        auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, *hub);
        auto *content = new MenuBarContentView(model);
        model->setParent(content);
        Shown shown{std::unique_ptr<QWidget>(content)};
        shown.keys = keysOf(content);
        shown.control = content->findChild<QObject *>(QString::fromLatin1(control));
        return shown;
    }

    Shown prompt(const char *control)
    {
        Shown shown;
        // Without a route no prompt came up. The empty result then fails the test's null check,
        // where going on would dereference an empty route.
        if (!hub->overlay().route())
            return shown;
        shown.owner.reset(makeOverlayContent(*hub->overlay().route(), *hub));
        shown.keys = keysOf(shown.owner.get());
        // The keys act once the keyboard has been still.
        hub.advance(KeyGate::quietSeconds);
        shown.control = shown.owner->findChild<QObject *>(QString::fromLatin1(control));
        return shown;
    }

    // The screen is chosen through the stored default, which is written before the window is made
    // and shown. The controller is built on the first call and reused after that, and it keeps the
    // window, so callers leave `owner` null.
    MainWindow *mainWindow(Screen screen)
    {
        hub->platform().defaults->set(QString::fromLatin1(MainWindowScreen::key),
                                      MainWindowScreen::rawValue(screen));
        if (!windows)
            windows = std::make_unique<MainWindowController>(*hub);
        windows->show();
        activate(windows->window());
        return windows->window();
    }

    // Members are destroyed in reverse order, so the hub, declared first, outlives the window
    // controller that was built on it.
    ViewsHub hub{true};
    FocusMode focus;
    FocusMode rest;
    std::unique_ptr<MainWindowController> windows;
};

TEST(UserNames, AreShownAsTypedAndMakeNoShortcut)
{
    useFixedLook();
    struct Case {
        const char *surface;
        // What the control shows for `name`.
        std::function<QString(const QString &name)> expected;
        std::function<Shown(Desk &, const QString &name)> show;
    };
    const Case cases[] = {
        {"the popover's chooser: the mode", [](const QString &name) { return name; },
         [](Desk &t, const QString &name) {
             // The temporary string behind qPrintable lives until the whole expression ends, which
             // covers the popover() call that reads the pointer.
             t.useModes(name, QStringLiteral("Walk"));
             return t.popover(qPrintable(QStringLiteral("mode/") + uuidText(t.focus.id)));
         }},
        {"the popover's chooser: Start",
         [](const QString &name) { return QStringLiteral("Start %1 · 25m").arg(name); },
         [](Desk &t, const QString &name) {
             t.useModes(name, QStringLiteral("Walk"));
             return t.popover("startButton");
         }},
        {"the Timer screen's chooser: Start",
         [](const QString &name) { return QStringLiteral("Start %1 · 25m").arg(name); },
         [](Desk &t, const QString &name) {
             t.useModes(name, QStringLiteral("Walk"));
             MainWindow *window = t.mainWindow(Screen::timer);
             // The search starts at the screen's own widget, so a "startButton" elsewhere in the
             // window cannot be taken for this one.
             return Shown{nullptr,
                          window->screenWidget()->findChild<QObject *>(QStringLiteral("startButton")),
                          window};
         }},
        {"the Timer screen's planner task: Start in",
         [](const QString &name) { return QStringLiteral("%1 · 25m").arg(name); },
         [](Desk &t, const QString &name) {
             t.useModes(name, QStringLiteral("Walk"));
             t.hub->setVerdaleTasks(
                 {test::task(QStringLiteral("t1"), QStringLiteral("Essay"), 2, QStringLiteral("mon"))});
             MainWindow *window = t.mainWindow(Screen::timer);
             auto *start = window->findChild<QToolButton *>(QStringLiteral("plannerStart/t1"));
             QWidget *menu = openMenu(start);
             // The name is on an action inside the menu, so the menu itself gets the keys. If it
             // did not open, both pointers are null and the test stops there.
             return Shown{nullptr,
                          menu ? menu->findChild<QAction *>(QStringLiteral("startIn/") + uuidText(t.focus.id))
                               : nullptr,
                          menu};
         }},
        {"the main window's session bar", [](const QString &name) { return name; },
         [](Desk &t, const QString &name) {
             t.useModes(name, QStringLiteral("Walk"));
             // The bar names the session under way, so one is started before the window is shown.
             t.hub->startSession(t.focus);
             MainWindow *window = t.mainWindow(Screen::history);
             return Shown{nullptr, window->findChild<QObject *>(QStringLiteral("sessionBarName")), window};
         }},
        {"the modes list", [](const QString &name) { return name; },
         [](Desk &t, const QString &name) {
             t.useModes(name, QStringLiteral("Walk"));
             MainWindow *window = t.mainWindow(Screen::modes);
             // The label's object name is the same whatever the mode, so the row is found first by
             // the mode's id and the label inside it.
             QWidget *row = window->findChild<QWidget *>(QStringLiteral("modeRow/") + uuidText(t.focus.id));
             return Shown{nullptr, row ? row->findChild<QObject *>(QStringLiteral("modeName")) : nullptr,
                          window};
         }},
        {"the end prompt: Start",
         [](const QString &name) { return QStringLiteral("Start %1 · 5m").arg(name); },
         [](Desk &t, const QString &name) {
             // The prompt after a focus session offers the break, so here the tested name goes to
             // the break and the expected length is 5m. A 60-second session and a 60-second
             // advance bring it exactly to its end.
             t.useModes(QStringLiteral("Work"), name);
             t.hub->startSession(t.focus, 60);
             t.hub.advance(60);
             return t.prompt("startButton");
         }},
        {"the end prompt: the mode's card", [](const QString &name) { return name; },
         [](Desk &t, const QString &name) {
             t.useModes(QStringLiteral("Work"), name);
             t.hub->startSession(t.focus, 60);
             t.hub.advance(60);
             return t.prompt(qPrintable(QStringLiteral("mode/") + uuidText(t.rest.id)));
         }},
        {"the wake prompt: Resume",
         [](const QString &name) { return QStringLiteral("Resume %1 · 24:40").arg(name); },
         [](Desk &t, const QString &name) {
             // The planned 25 minutes are 1500 seconds. With 20 of them gone before the sleep,
             // 1480 remain, which is the 24:40 on the button.
             t.useModes(name, QStringLiteral("Walk"));
             t.hub->startSession(t.focus);
             t.hub.advance(20);
             t.hub.fakes.sleepWake.sleep();
             t.hub.fakes.sleepWake.wake();
             return t.prompt("resumeButton");
         }},
    };

    // Unescaped, "R&D" would lose its ampersand and gain a shortcut on D, while "A && B" would be
    // drawn as "A & B" with no shortcut. The second name therefore catches a wrong text that the
    // key press alone would miss.
    for (const QString &name : {QStringLiteral("R&D"), QStringLiteral("A && B")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.surface) + ", named " + name.toStdString());
            // Each case gets a fresh hub. The desk is declared before `shown`, so a surface owned
            // by `shown` is deleted while the hub it uses still exists.
            Desk t;
            Shown shown = c.show(t, name);
            ASSERT_NE(shown.control, nullptr);
            ASSERT_NE(shown.keys, nullptr);
            const Text text = textOf(shown.control);
            EXPECT_EQ(text.shown, c.expected(name)) << "as typed";
            // mnemonic() skips a doubled ampersand: "R&&D" gives an empty sequence, "R&D" gives
            // Alt+D.
            EXPECT_TRUE(QKeySequence::mnemonic(text.shortcutFrom).isEmpty())
                << text.shortcutFrom.toStdString();

            // Alt+D (in a menu, D) presses nothing and moves the keyboard nowhere.
            std::vector<std::unique_ptr<QSignalSpy>> spies;
            // The spies must be in place before the key is sent. They watch pressed, which a
            // button's shortcut emits at once, while clicked follows only after a short delay.
            for (QAbstractButton *button : shown.keys->window()->findChildren<QAbstractButton *>())
                spies.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::pressed));
            for (QAction *action : shown.keys->findChildren<QAction *>())
                spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
            // A label's shortcut presses nothing but moves the focus to its buddy, so the spies
            // would miss it and the focus is compared as well.
            QWidget *focus = QApplication::focusWidget();
            const bool menu = qobject_cast<QMenu *>(shown.keys) != nullptr;
            // An open menu takes the bare letter as the shortcut of an item, where a window needs
            // Alt with it.
            QTest::keyClick(shown.keys, Qt::Key_D, menu ? Qt::NoModifier : Qt::AltModifier);
            settle();
            for (const auto &spy : spies)
                EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
            if (!menu)
                EXPECT_EQ(QApplication::focusWidget(), focus);
            else
                EXPECT_TRUE(shown.keys->isVisible()) << "the menu stays open";
            if (menu)
                static_cast<QMenu *>(shown.keys)->close();
        }
    }
}

} // namespace
} // namespace stillwick
