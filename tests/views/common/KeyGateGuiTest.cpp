// A window that takes the keyboard unasked listens only once the keyboard of the whole desktop has
// been still for a moment; then the keys that act on it keep it listening, and any other key,
// there or anywhere else, shuts it again. A window that has seen typing, just before it came or
// since, answers only after a move. A click aims the keys at it, unless it came in the window's
// first moment.
#include "GuiTestSupport.h"
#include "KeysTestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeKeyboardActivity.h"
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"

#include <QInputMethodEvent>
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
        if (type == QEvent::InputMethod && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window)
            keys << QStringLiteral("text ") + static_cast<QInputMethodEvent *>(event)->commitString();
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
    Windows(FakeClock &clock, FakeKeyboardActivity &keyboard,
            KeyGate::Lasting lasting = KeyGate::Lasting::always)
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
        gate = new KeyGate(guardedControl, clock, keyboard, lasting);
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
    QPointer<KeyGate> gate;
    int pressed = 0;
    int shortcuts = 0;
};

// The keyboard of a pretend desktop: each key gets the display's next time stamp, reported by the
// desktop and delivered to the window that has the keys, in either order.
struct DesktopKeyboard {
    enum class Order { desktopFirst, windowFirst };

    explicit DesktopKeyboard(const FakeClock &clock) : activity(&clock) {}

    FakeKeyboardActivity activity;
    ulong time = 1000;

    // A key typed into `window` (none: into another application, or a locker's grab).
    void type(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              Order order = Order::desktopFirst)
    {
        const ulong at = time += 40;
        const bool modifier = isModifierKey(key);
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
        clickOther, // the mouse pressed in the app's other window
        leave,      // the other window takes the keyboard
        back,       // the guarded window takes it again
        clickBack,  // a click on the guarded window, which brings it forward
        unreported, // typed into the guarded window, the desktop's report of it late
        report,     // the late report
        text,       // an input method's text for the guarded window's control
    };
    struct Step {
        double after;
        Do what;
        Qt::Key key = Qt::Key_Return;
        Order order = Order::desktopFirst;
    };
    const auto pressed = [](const char *key) {
        return QStringList{QStringLiteral("press ") + QLatin1String(key),
                           QStringLiteral("release ") + QLatin1String(key)};
    };
    const QStringList ret = pressed("Return"), tab = pressed("Tab");
    // Seconds the desktop had been still when the window came up; none: it never saw input.
    using Before = std::optional<double>;
    struct Case {
        std::string what;
        Before stillBefore;
        QList<Step> steps;
        QStringList reached;
    };
    QList<Case> cases = {
        {"keys as the window comes up", {}, {{0, Do::key}, {0.5, Do::key, Qt::Key_Space}}, {}},
        {"typing that goes on for three seconds",
         {},
         {{0.4, Do::key, Qt::Key_A},
          {0.4, Do::key, Qt::Key_Space},
          {0.4, Do::key},
          {0.4, Do::key, Qt::Key_B, Order::windowFirst},
          {0.4, Do::key, Qt::Key_Space, Order::windowFirst},
          {0.4, Do::key},
          {0.4, Do::key, Qt::Key_C},
          {0.4, Do::key}},
         {}},
        {"a key once the keyboard has been still", {}, {{KeyGate::quietSeconds, Do::key}}, ret},
        {"still long enough before it came up: Return after a still second",
         2.5,
         {{KeyGate::quietSeconds, Do::key}},
         ret},
        {"typed just before it came up: Return after a still second waits for a move, then acts",
         0.5,
         {{KeyGate::quietSeconds, Do::key},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Escape},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Tab},
          {0.1, Do::key}},
         tab + ret},
        {"an arrow is a move too",
         0.5,
         {{KeyGate::quietSeconds, Do::key, Qt::Key_Down}, {0.1, Do::key}},
         pressed("Down") + ret},
        {"each key held back waits anew", {}, {{0.6, Do::key, Qt::Key_A}, {0.9, Do::key}}, {}},
        {"typing in another application keeps it shut; after it, Tab then Return",
         {},
         {{0.6, Do::elsewhere, Qt::Key_A},
          {0.6, Do::elsewhere, Qt::Key_B},
          {0.6, Do::elsewhere, Qt::Key_Space},
          {0.6, Do::key},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Space},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Tab, Order::windowFirst},
          {0.1, Do::key, Qt::Key_Space}},
         tab + pressed("Space")},
        {"a move, then typing: it needs a still second and a move again",
         0.5,
         {{KeyGate::quietSeconds, Do::key, Qt::Key_Tab},
          {0.1, Do::key, Qt::Key_X},
          {KeyGate::quietSeconds, Do::key},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Left},
          {0.1, Do::key}},
         tab + pressed("Left") + ret},
        {"a key in another application shuts a window that listens",
         {},
         {{KeyGate::quietSeconds, Do::elsewhere, Qt::Key_A},
          {KeyGate::matchSeconds, Do::key},
          {0.5, Do::key, Qt::Key_Space}},
         {}},
        {"a key let through whose desktop report comes late",
         {},
         {{KeyGate::quietSeconds, Do::unreported, Qt::Key_Tab}, {0.5, Do::report}, {0.1, Do::key}},
         tab + ret},
        {"a key in another application, then at once one for the window",
         {},
         {{KeyGate::quietSeconds, Do::elsewhere, Qt::Key_A},
          {0.05, Do::key, Qt::Key_Tab},
          {0.05, Do::key, Qt::Key_Tab, Order::windowFirst}},
         {}},
        {"the keys that act keep it listening, from either side first",
         {},
         {{KeyGate::quietSeconds, Do::key, Qt::Key_Tab},
          {0.1, Do::key, Qt::Key_Down, Order::windowFirst},
          {0.1, Do::key, Qt::Key_Left},
          {0.1, Do::key, Qt::Key_Space, Order::windowFirst},
          {0.1, Do::key, Qt::Key_Escape},
          {0.1, Do::key, Qt::Key_Enter, Order::windowFirst},
          {0.1, Do::key}},
         tab + pressed("Down") + pressed("Left") + pressed("Space") + pressed("Esc") + pressed("Enter") +
             ret},
        {"then a letter shuts it",
         {},
         {{KeyGate::quietSeconds, Do::key, Qt::Key_Tab}, {0.1, Do::key, Qt::Key_X}, {0.1, Do::key}},
         tab},
        {"a modifier alone is neither typing nor acting; Shift+Tab moves back",
         {},
         {{0.5, Do::key, Qt::Key_Shift},
          {0.5, Do::elsewhere, Qt::Key_Control},
          {0, Do::shiftTab},
          {0.2, Do::shiftTab, Qt::Key_Return, Order::windowFirst}},
         {QStringLiteral("press Shift"), QStringLiteral("press Backtab"), QStringLiteral("release Backtab"),
          QStringLiteral("release Shift"), QStringLiteral("press Shift"), QStringLiteral("press Backtab"),
          QStringLiteral("release Backtab"), QStringLiteral("release Shift")}},
        {"a key held down since it came up is typing: Return waits for a move",
         {},
         {{0, Do::hold, Qt::Key_Space},
          {KeyGate::quietSeconds, Do::key},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Tab},
          {0.1, Do::key}},
         tab + ret},
        {"a key held down as it comes up, and its repeats, wait; so does its release",
         {},
         {{0.2, Do::hold, Qt::Key_Down}},
         {}},
        {"the keyboard back from a locker's grab, the password typed into it",
         {},
         {{2, Do::elsewhere, Qt::Key_A},
          {0.2, Do::elsewhere, Qt::Key_Return},
          {0.5, Do::grabEnds},
          {0.5, Do::key},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Space},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Tab},
          {0.1, Do::key, Qt::Key_Space}},
         tab + pressed("Space")},
        {"the keyboard back from a grab, nothing typed into it",
         {},
         {{5, Do::grabEnds}, {KeyGate::quietSeconds, Do::key}},
         ret},
        {"a click aims the keys: any key acts at once, until the window loses the keyboard",
         {},
         {{1.5, Do::click},
          {0.1, Do::key, Qt::Key_A},
          {0.1, Do::key},
          {0, Do::leave},
          {0, Do::back},
          {0.5, Do::key, Qt::Key_B}},
         pressed("A") + ret},
        {"a click in the first moment aims nothing, nor does its release",
         0.5,
         {{0.1, Do::click}, {0.1, Do::key, Qt::Key_A}, {0.1, Do::key}},
         {}},
        {"a click in another of the app's windows aims nothing here",
         {},
         {{1.5, Do::leave}, {0.1, Do::clickOther}, {0, Do::back}, {0.1, Do::key, Qt::Key_Space}},
         {}},
        {"a click that brings the window forward",
         {},
         {{1, Do::leave}, {0.2, Do::clickBack}, {0.2, Do::key}},
         ret},
        {"the window taking the keyboard again waits anew",
         {},
         {{KeyGate::quietSeconds, Do::leave},
          {5, Do::back},
          {0.5, Do::key},
          {KeyGate::quietSeconds, Do::key, Qt::Key_Tab},
          {0.1, Do::key}},
         tab + ret},
        {"an input method's text is held back with the keys, and is typing",
         {},
         {{0.2, Do::text}, {KeyGate::quietSeconds, Do::text}, {KeyGate::quietSeconds, Do::key}},
         {}},
        {"after a click it goes through",
         {},
         {{1.5, Do::click}, {0.1, Do::text}},
         {QStringLiteral("text é")}},
    };
    // A typist stops for a breath as the window comes up, then goes on with the next key, and the
    // word after it: nothing answers.
    for (const double breath : {1.2, 1.5, 1.8}) {
        for (const Qt::Key first : {Qt::Key_A, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
            cases.append({"a breath of " + std::to_string(breath) + " s, then " +
                              QKeySequence(first).toString().toStdString(),
                          0.3,
                          {{breath - 0.3, Do::key, first},
                           {0.15, Do::key, Qt::Key_N, Order::windowFirst},
                           {0.15, Do::key, Qt::Key_Space},
                           {0.15, Do::key}},
                          {}});
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        DesktopKeyboard keyboard(clock);
        if (c.stillBefore) {
            keyboard.activity.move();
            clock.advance(*c.stillBefore);
        }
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
            case Do::clickOther:
                QTest::mousePress(w.otherControl, Qt::LeftButton);
                QTest::mouseRelease(w.otherControl, Qt::LeftButton);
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
            case Do::text: {
                // A dead key and its letter: the key goes to the input method, its text comes on.
                keyboard.activity.press(keyboard.time += 40);
                QInputMethodEvent text;
                text.setCommitString(QStringLiteral("é"));
                QApplication::sendEvent(w.guardedControl, &text);
                break;
            }
            }
        }
        EXPECT_EQ(w.guardedLog.keys, c.reached);
        EXPECT_EQ(w.otherLog.keys, QStringList());
    }
    usePointer();
}

// A click in a window's first moment on screen was meant for what was there before: it neither
// presses a button nor aims the keys. After it, a click does both.
TEST(KeyGate, AClickInTheFirstMomentIsMeantForWhatWasThere)
{
    useFixedLook();
    for (const double delay : {0.1, 1.5}) {
        for (const bool onButton : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << delay << " s, " << (onButton ? "on a button" : "on the background"));
            FakeClock clock;
            DesktopKeyboard keyboard(clock);
            // The user was typing into their own window as it came up.
            keyboard.activity.move();
            clock.advance(0.2);
            Windows w(clock, keyboard.activity);
            clock.advance(delay);
            if (onButton)
                QTest::mouseClick(w.mnemonic, Qt::LeftButton);
            else
                QTest::mouseClick(&w.guarded, Qt::LeftButton, {}, QPoint(1, 1));
            const bool aimed = delay > KeyGate::firstMomentSeconds;
            EXPECT_EQ(w.pressed, onButton && aimed ? 1 : 0);
            EXPECT_EQ(w.gate->isAimed(), aimed);
            clock.advance(0.1);
            keyboard.type(&w.guarded, Qt::Key_Space);
            EXPECT_EQ(w.guardedLog.keys.size(), aimed ? 2 : 0) << "the Space typed on";
        }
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
    DesktopKeyboard keyboard(clock);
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
    EXPECT_EQ(w.gate->state(), KeyGate::State::needsMove) << "typed as it came up";
    keyboard.type(&w.guarded, Qt::Key_Tab);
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

// The ring shows on the control with the keys once Return would act there, and not while the keys
// are held back or wait for a move.
TEST(KeyGate, TheRingShowsWhetherTheWindowListens)
{
    useFixedLook();
    FakeClock clock;
    DesktopKeyboard keyboard(clock);
    Windows w(clock, keyboard.activity);
    const auto ringOn = [] { return FocusRing::shown() ? FocusRing::shown()->target() : nullptr; };
    EXPECT_EQ(ringOn(), nullptr) << "as it comes up";
    clock.advance(KeyGate::quietSeconds);
    EXPECT_EQ(ringOn(), w.guardedControl) << "listening";
    keyboard.type(nullptr, Qt::Key_A);
    clock.advance(KeyGate::matchSeconds);
    EXPECT_EQ(ringOn(), nullptr) << "typing elsewhere";
    clock.advance(KeyGate::quietSeconds);
    EXPECT_EQ(ringOn(), nullptr) << "still after typing: Return would answer nothing yet";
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
    DesktopKeyboard keyboard(clock);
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

// A window brought forward unasked is guarded until the user uses it: a click after its first
// moment, a move once the keyboard was still, or its losing the keyboard. Then every key acts, and
// the ring shows where they go once they move the focus.
TEST(KeyGate, AGateUntilUsedGoesOnceTheUserUsesTheWindow)
{
    useFixedLook();
    enum class Use { click, move, leave };
    const struct {
        const char *what;
        double after;
        Use use;
        bool goes;
    } cases[] = {
        {"a click in its first moment", 0.2, Use::click, false},
        {"a click after it", 0.9, Use::click, true},
        {"Tab once the keyboard was still", KeyGate::quietSeconds, Use::move, true},
        {"Tab as it comes", 0.2, Use::move, false},
        {"the keyboard lost", 0.2, Use::leave, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        DesktopKeyboard keyboard(clock);
        // The user clicked the link that brought it forward.
        keyboard.activity.move();
        Windows w(clock, keyboard.activity, KeyGate::Lasting::untilUsed);
        keyboard.type(&w.guarded, Qt::Key_Space);
        clock.advance(c.after);
        switch (c.use) {
        case Use::click:
            QTest::mouseClick(w.guardedControl, Qt::LeftButton);
            break;
        case Use::move:
            keyboard.type(&w.guarded, Qt::Key_Tab);
            break;
        case Use::leave:
            Windows::activate(&w.other);
            Windows::activate(&w.guarded);
            break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(!w.gate, c.goes);
        if (!c.goes)
            continue;
        w.guardedControl->setFocus();
        w.guardedLog.keys.clear();
        keyboard.type(&w.guarded, Qt::Key_A);
        EXPECT_EQ(w.guardedLog.keys, (QStringList{QStringLiteral("press A"), QStringLiteral("release A")}))
            << "typing acts at once";
        keyboard.type(&w.guarded, Qt::Key_Tab);
        ASSERT_TRUE(FocusRing::shown());
        EXPECT_EQ(FocusRing::shown()->target(), w.mnemonic) << "the ring shows where Tab took the keys";
    }
    usePointer();
}
