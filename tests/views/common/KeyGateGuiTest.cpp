// A window that takes the keyboard unasked listens only once the keyboard of the whole desktop has
// been still for a moment; then the keys that act on it keep it listening, and any other key,
// there or anywhere else, shuts it again. A click aims the keys at it.
#include "GuiTestSupport.h"
#include "KeysTestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeKeyboardActivity.h"
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// The keys that reach a window: its QWindow has each first. Installed before
// the gate, it sees what the gate let through.
class KeyLog : public QObject {
public:
    explicit KeyLog(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }

    QStringList keys;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched == m_window->windowHandle()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            keys << (type == QEvent::KeyPress ? QStringLiteral("press") : QStringLiteral("release")) +
                        (key->isAutoRepeat() ? QStringLiteral(" again ") : QStringLiteral(" ")) +
                        QKeySequence(key->key()).toString();
        }
        return false;
    }

private:
    QWidget *m_window;
};

// A control that takes the keyboard.
class Control : public QWidget {
public:
    Control() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }
};

// One window guarded by a gate, another beside it, each with a control that takes the keys and a
// log of those that reach it; the guarded one also has a button with a mnemonic (Alt+D) and a
// shortcut (Ctrl+Q).
struct Windows {
    Windows(FakeClock &clock, FakeKeyboardActivity &keyboard)
    {
        for (QWidget *window : {&guarded, &other})
            window->resize(200, 140);
        auto *layout = new QVBoxLayout(&guarded);
        layout->addWidget(guardedControl);
        layout->addWidget(mnemonic);
        (new QVBoxLayout(&other))->addWidget(otherControl);
        QObject::connect(mnemonic, &QPushButton::pressed, [this] { ++pressed; });
        QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &guarded),
                         &QShortcut::activated, [this] { ++shortcuts; });
        gate = new KeyGate(guardedControl, clock, keyboard);
        other.show();
        guarded.show();
        otherControl->setFocus();
        activate(&guarded);
        guardedControl->setFocus();
    }

    static void activate(QWidget *window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    QWidget guarded, other;
    KeyLog guardedLog{&guarded}, otherLog{&other};
    Control *guardedControl = new Control, *otherControl = new Control;
    QPushButton *mnemonic = new QPushButton(QStringLiteral("&Do"));
    KeyGate *gate;
    int pressed = 0;
    int shortcuts = 0;
};

// The keyboard of a pretend desktop: each key gets the display's next time stamp, reported by the
// desktop and delivered to the window that has the keys, in either order.
struct DesktopKeyboard {
    enum class Order { desktopFirst, windowFirst };

    FakeKeyboardActivity activity;
    ulong time = 1000;

    // A key typed into `window` (none: into another application, or a locker's grab).
    void type(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              Order order = Order::desktopFirst)
    {
        const ulong at = time += 40;
        const bool modifier = KeyGate::isModifierKey(key);
        if (order == Order::desktopFirst)
            activity.press(at, modifier);
        if (window) {
            keyFromKeyboard(window, QEvent::KeyPress, key, modifiers, false, at);
            keyFromKeyboard(window, QEvent::KeyRelease, key, modifiers, false, at + 20);
        }
        if (order == Order::windowFirst)
            activity.press(at, modifier);
    }
};

} // namespace

// What reaches the guarded window of what the keyboard sends, moments apart on the clock.
TEST(KeyGate, ListensOnceTheWholeDesktopsKeyboardHasBeenStill)
{
    useFixedLook();
    using Order = DesktopKeyboard::Order;
    enum class Do {
        key,        // typed into the guarded window
        elsewhere,  // typed into another application, or into a locker's grab
        shiftTab,   // Shift pressed alone, then Tab with it
        hold,       // a key held down: its press, repeats and release, a second apart
        grabEnds,   // another client's grab of the keyboard ends
        click,      // the mouse pressed in the guarded window
        leave,      // the other window takes the keyboard
        back,       // the guarded window takes it again
        clickBack,  // a click on the guarded window, which brings it forward
        unreported, // typed into the guarded window, the desktop's report of it late
        report,     // the late report
    };
    struct Step {
        double after;
        Do what;
        Qt::Key key = Qt::Key_Return;
        Order order = Order::desktopFirst;
    };
    const QString ret = QStringLiteral("press Return"), retUp = QStringLiteral("release Return");
    const struct Case {
        const char *what;
        QList<Step> steps;
        QStringList reached;
    } cases[] = {
        {"keys as the window comes up", {{0, Do::key}, {0.5, Do::key, Qt::Key_Space}}, {}},
        {"typing that goes on for three seconds",
         {{0.4, Do::key, Qt::Key_A},
          {0.4, Do::key, Qt::Key_Space},
          {0.4, Do::key},
          {0.4, Do::key, Qt::Key_B, Order::windowFirst},
          {0.4, Do::key, Qt::Key_Space, Order::windowFirst},
          {0.4, Do::key},
          {0.4, Do::key, Qt::Key_C},
          {0.4, Do::key}},
         {}},
        {"a key once the keyboard has been still", {{KeyGate::quietSeconds, Do::key}}, {ret, retUp}},
        {"each key held back waits anew", {{0.6, Do::key, Qt::Key_A}, {0.9, Do::key}}, {}},
        {"typing in another application keeps it shut",
         {{0.6, Do::elsewhere, Qt::Key_A},
          {0.6, Do::elsewhere, Qt::Key_B},
          {0.6, Do::elsewhere, Qt::Key_Space},
          {0.6, Do::key},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Space}},
         {QStringLiteral("press Space"), QStringLiteral("release Space")}},
        {"a breath, then a letter and spaces: the letter is typing",
         {{1.5, Do::key, Qt::Key_A},
          {0.2, Do::key, Qt::Key_Space},
          {0.2, Do::key, Qt::Key_Space, Order::windowFirst},
          {0.2, Do::key}},
         {}},
        {"the same with the window's own event first",
         {{1.6, Do::key, Qt::Key_A, Order::windowFirst}, {0.2, Do::key, Qt::Key_Space}},
         {}},
        {"a key in another application shuts a window that listens",
         {{KeyGate::quietSeconds, Do::elsewhere, Qt::Key_A},
          {KeyGate::matchSeconds, Do::key},
          {0.5, Do::key, Qt::Key_Space}},
         {}},
        {"the desktop's report of a key held back comes once the window listens",
         {{0.5, Do::unreported, Qt::Key_A}, {KeyGate::quietSeconds, Do::report}, {0.1, Do::key}},
         {ret, retUp}},
        {"a key in another application, then at once one for the window",
         {{KeyGate::quietSeconds, Do::elsewhere, Qt::Key_A},
          {0.05, Do::key, Qt::Key_Tab},
          {0.05, Do::key, Qt::Key_Tab, Order::windowFirst}},
         {}},
        {"the keys that act keep it listening, from either side first",
         {{KeyGate::quietSeconds, Do::key, Qt::Key_Tab},
          {0.1, Do::key, Qt::Key_Down, Order::windowFirst},
          {0.1, Do::key, Qt::Key_Left},
          {0.1, Do::key, Qt::Key_Space, Order::windowFirst},
          {0.1, Do::key, Qt::Key_Escape},
          {0.1, Do::key, Qt::Key_Enter, Order::windowFirst},
          {0.1, Do::key}},
         {QStringLiteral("press Tab"), QStringLiteral("release Tab"), QStringLiteral("press Down"),
          QStringLiteral("release Down"), QStringLiteral("press Left"), QStringLiteral("release Left"),
          QStringLiteral("press Space"), QStringLiteral("release Space"), QStringLiteral("press Esc"),
          QStringLiteral("release Esc"), QStringLiteral("press Enter"), QStringLiteral("release Enter"), ret,
          retUp}},
        {"then a letter shuts it",
         {{KeyGate::quietSeconds, Do::key, Qt::Key_Tab}, {0.1, Do::key, Qt::Key_X}, {0.1, Do::key}},
         {QStringLiteral("press Tab"), QStringLiteral("release Tab")}},
        {"a modifier alone is neither typing nor acting; Shift+Tab moves back",
         {{0.5, Do::key, Qt::Key_Shift},
          {0.5, Do::elsewhere, Qt::Key_Control},
          {0, Do::shiftTab},
          {0.2, Do::shiftTab, Qt::Key_Return, Order::windowFirst}},
         {QStringLiteral("press Shift"), QStringLiteral("press Backtab"), QStringLiteral("release Backtab"),
          QStringLiteral("release Shift"), QStringLiteral("press Shift"), QStringLiteral("press Backtab"),
          QStringLiteral("release Backtab"), QStringLiteral("release Shift")}},
        {"a key held down since it came up, repeating, then let go",
         {{0, Do::hold, Qt::Key_Space}, {KeyGate::quietSeconds, Do::key}},
         {ret, retUp}},
        {"a key held down as it comes up, and its repeats, wait; so does its release",
         {{0.2, Do::hold, Qt::Key_Down}},
         {}},
        {"the keyboard back from a locker's grab",
         {{5, Do::grabEnds}, {0.5, Do::key}, {KeyGate::quietSeconds, Do::key, Qt::Key_Space}},
         {QStringLiteral("press Space"), QStringLiteral("release Space")}},
        {"a click aims the keys: any key acts at once, until the window loses the keyboard",
         {{0.1, Do::click},
          {0.1, Do::key, Qt::Key_A},
          {0.1, Do::key},
          {0, Do::leave},
          {0, Do::back},
          {0.5, Do::key, Qt::Key_B}},
         {QStringLiteral("press A"), QStringLiteral("release A"), ret, retUp}},
        {"a click that brings the window forward",
         {{0, Do::leave}, {0.2, Do::clickBack}, {0.2, Do::key}},
         {ret, retUp}},
        {"the window taking the keyboard again waits anew",
         {{KeyGate::quietSeconds, Do::leave},
          {5, Do::back},
          {0.5, Do::key},
          {KeyGate::quietSeconds, Do::key}},
         {ret, retUp}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        DesktopKeyboard keyboard;
        Windows w(clock, keyboard.activity);
        ASSERT_EQ(QApplication::activeWindow(), &w.guarded);
        ASSERT_TRUE(keyboard.activity.isWatched());
        ulong late = 0;
        for (const Step &step : c.steps) {
            clock.advance(step.after);
            switch (step.what) {
            case Do::key:
                keyboard.type(&w.guarded, step.key, Qt::NoModifier, step.order);
                break;
            case Do::elsewhere:
                keyboard.type(nullptr, step.key);
                break;
            case Do::shiftTab: {
                keyboard.activity.press(keyboard.time += 40, true);
                keyFromKeyboard(&w.guarded, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, false,
                                keyboard.time);
                const ulong at = keyboard.time += 40;
                if (step.order == Order::desktopFirst)
                    keyboard.activity.press(at);
                keyFromKeyboard(&w.guarded, QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, false, at);
                if (step.order == Order::windowFirst)
                    keyboard.activity.press(at);
                keyFromKeyboard(&w.guarded, QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier, false,
                                at + 20);
                keyFromKeyboard(&w.guarded, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, false,
                                at + 30);
                break;
            }
            case Do::hold:
                keyboard.activity.press(keyboard.time += 40);
                keyFromKeyboard(&w.guarded, QEvent::KeyPress, step.key, Qt::NoModifier, false, keyboard.time);
                for (int i = 0; i < 3; ++i) {
                    clock.advance(0.5);
                    keyFromKeyboard(&w.guarded, QEvent::KeyPress, step.key, Qt::NoModifier, true,
                                    keyboard.time += 500);
                }
                clock.advance(0.5);
                keyFromKeyboard(&w.guarded, QEvent::KeyRelease, step.key, Qt::NoModifier, false,
                                keyboard.time += 500);
                break;
            case Do::grabEnds:
                keyboard.activity.grabEnds();
                break;
            case Do::unreported:
                late = keyboard.time += 40;
                keyFromKeyboard(&w.guarded, QEvent::KeyPress, step.key, Qt::NoModifier, false, late);
                keyFromKeyboard(&w.guarded, QEvent::KeyRelease, step.key, Qt::NoModifier, false, late + 20);
                break;
            case Do::report:
                keyboard.activity.press(late);
                break;
            case Do::click:
                QTest::mousePress(w.guardedControl, Qt::LeftButton);
                QTest::mouseRelease(w.guardedControl, Qt::LeftButton);
                break;
            case Do::leave:
                Windows::activate(&w.other);
                break;
            case Do::back:
                Windows::activate(&w.guarded);
                break;
            case Do::clickBack:
                QTest::mousePress(w.guardedControl, Qt::LeftButton);
                Windows::activate(&w.guarded);
                QTest::mouseRelease(w.guardedControl, Qt::LeftButton);
                break;
            }
        }
        EXPECT_EQ(w.guardedLog.keys, c.reached);
        EXPECT_EQ(w.otherLog.keys, QStringList());
    }
    usePointer();
}

// Shortcuts and mnemonics come as events of their own, after the shortcut map asked the focused
// control: they wait with the keys, a chord is typing even on a window that listens, and after a
// click they act.
TEST(KeyGate, HoldsBackShortcutsWithTheKeys)
{
    useFixedLook();
    FakeClock clock;
    DesktopKeyboard keyboard;
    Windows w(clock, keyboard.activity);
    const auto chords = [&] {
        keyboard.type(&w.guarded, Qt::Key_D, Qt::AltModifier);
        keyboard.type(&w.guarded, Qt::Key_Q, Qt::ControlModifier, DesktopKeyboard::Order::windowFirst);
    };

    clock.advance(0.2);
    chords();
    EXPECT_EQ(w.pressed, 0) << "the mnemonic, as the window comes up";
    EXPECT_EQ(w.shortcuts, 0);
    EXPECT_EQ(w.guardedLog.keys, QStringList());

    clock.advance(KeyGate::quietSeconds);
    ASSERT_TRUE(w.gate->isOpen());
    chords();
    EXPECT_EQ(w.pressed, 0) << "a chord on a window that listens";
    EXPECT_EQ(w.shortcuts, 0);
    EXPECT_FALSE(w.gate->isOpen()) << "it is typing";

    QTest::mouseClick(w.guardedControl, Qt::LeftButton);
    chords();
    EXPECT_EQ(w.pressed, 1) << "after a click";
    EXPECT_EQ(w.shortcuts, 1);
    usePointer();
}

// The ring shows on the control with the keys once they act, and not while they are held back.
TEST(KeyGate, TheRingShowsWhetherTheWindowListens)
{
    useFixedLook();
    FakeClock clock;
    DesktopKeyboard keyboard;
    Windows w(clock, keyboard.activity);
    const auto ringOn = [] { return FocusRing::shown() ? FocusRing::shown()->target() : nullptr; };
    EXPECT_EQ(ringOn(), nullptr) << "as it comes up";
    clock.advance(KeyGate::quietSeconds);
    EXPECT_EQ(ringOn(), w.guardedControl) << "listening";
    keyboard.type(nullptr, Qt::Key_A);
    clock.advance(KeyGate::matchSeconds);
    EXPECT_EQ(ringOn(), nullptr) << "typing elsewhere";
    clock.advance(KeyGate::quietSeconds);
    EXPECT_EQ(ringOn(), w.guardedControl);
    keyboard.type(&w.guarded, Qt::Key_Tab);
    EXPECT_EQ(ringOn(), w.mnemonic) << "moved on with Tab";
    QTest::mouseClick(w.guardedControl, Qt::LeftButton);
    EXPECT_EQ(ringOn(), nullptr) << "the mouse used last";
    EXPECT_TRUE(w.gate->isOpen());
    usePointer();
}

// The gate keeps to its own window, and to the keyboard's keys: what the app sends itself goes
// through. The desktop's keys are asked for only while the window is up. Without the desktop's
// keys, the window's own still tell.
TEST(KeyGate, HoldsBackNoOtherWindowsKeysNorTheAppsOwn)
{
    useFixedLook();
    FakeClock clock;
    DesktopKeyboard keyboard;
    auto w = std::make_unique<Windows>(clock, keyboard.activity);
    ASSERT_FALSE(w->gate->isOpen());

    Windows::activate(&w->other);
    w->otherControl->setFocus();
    typeKey(Qt::Key_A);
    EXPECT_EQ(w->otherLog.keys, (QStringList{QStringLiteral("press A"), QStringLiteral("release A")}));

    Windows::activate(&w->guarded);
    QKeyEvent sent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->guarded.windowHandle(), &sent);
    EXPECT_EQ(w->guardedLog.keys, QStringList{QStringLiteral("press Return")});
    EXPECT_FALSE(w->gate->isOpen());
    clock.advance(KeyGate::quietSeconds);
    EXPECT_TRUE(w->gate->isOpen());

    w->guarded.hide();
    EXPECT_FALSE(keyboard.activity.isWatched()) << "nothing to guard";
    w->guarded.show();
    EXPECT_TRUE(keyboard.activity.isWatched());
    w.reset();
    EXPECT_FALSE(keyboard.activity.isWatched());

    keyboard.activity.setSeesWholeDesktop(false);
    Windows blind(clock, keyboard.activity);
    for (int i = 0; i < 4; ++i) {
        clock.advance(0.6);
        keyboard.type(&blind.guarded, Qt::Key_Space);
    }
    clock.advance(KeyGate::quietSeconds);
    keyboard.type(&blind.guarded, Qt::Key_Tab);
    keyboard.type(&blind.guarded, Qt::Key_A);
    keyboard.type(&blind.guarded, Qt::Key_Return);
    EXPECT_EQ(blind.guardedLog.keys,
              (QStringList{QStringLiteral("press Tab"), QStringLiteral("release Tab")}));
    usePointer();
}

// A window brought forward unasked is guarded until the user acts in it: a click, or its losing
// the keyboard.
TEST(KeyGate, AGateUntilUsedGoesAtAClickOrWhenTheWindowLosesTheKeyboard)
{
    useFixedLook();
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "a click" : "the keyboard lost");
        FakeClock clock;
        DesktopKeyboard keyboard;
        Windows w(clock, keyboard.activity);
        const QPointer<KeyGate> gate =
            new KeyGate(w.guardedControl, clock, keyboard.activity, KeyGate::Lasting::untilUsed);
        keyboard.type(&w.guarded, Qt::Key_Space);
        EXPECT_EQ(w.guardedLog.keys, QStringList());
        if (click)
            QTest::mouseClick(w.guardedControl, Qt::LeftButton);
        else
            Windows::activate(&w.other);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(gate);
        delete w.gate;
        Windows::activate(&w.guarded);
        w.guardedControl->setFocus();
        keyboard.type(&w.guarded, Qt::Key_A);
        EXPECT_EQ(w.guardedLog.keys, (QStringList{QStringLiteral("press A"), QStringLiteral("release A")}));
    }
    usePointer();
}
