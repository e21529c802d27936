// The input policy of a window that comes up by itself, row by row, through the gate that holds a
// window to it: keys, clicks, shortcuts, context menus and an input method's text as the window
// system delivers them, each stamped with the moment the user made it on a pretend display's
// clock, and what the desktop saw elsewhere. Each case is one row of the policy; the examples are
// rows of the desktop tests.
#include "GuiTestSupport.h"
#include "KeysTestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeKeyboardActivity.h"
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// The key presses that reach a window: its QWindow has each first. Installed before the gate, it
// sees what the gate let through.
class KeyLog : public QObject {
public:
    explicit KeyLog(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }

    QStringList keys;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::InputMethod && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window)
            keys << QStringLiteral("text ") + static_cast<QInputMethodEvent *>(event)->commitString();
        if (event->type() == QEvent::KeyPress && watched == m_window->windowHandle())
            keys << QKeySequence(static_cast<QKeyEvent *>(event)->key()).toString();
        return false;
    }

private:
    QWidget *m_window;
};

// The guarded window: Start, the default, with the keys as it comes up; Stop; a field; a choice;
// a button with a mnemonic (Alt+D) and a shortcut (Ctrl+Q). Beside it, another of the app's
// windows.
struct Windows {
    // The gate is made with the window, or `later` by makeGate().
    explicit Windows(KeyboardActivity &keyboard, KeyGate::Lasting lasting, bool later = false)
        : m_keyboard(keyboard), m_lasting(lasting)
    {
        for (QWidget *window : {&guarded, &other})
            window->resize(240, 260);
        auto *layout = new QVBoxLayout(&guarded);
        layout->setContentsMargins(20, 60, 20, 20);
        start->setObjectName(QStringLiteral("start"));
        stop->setObjectName(QStringLiteral("stop"));
        field->setObjectName(QStringLiteral("field"));
        choice->setObjectName(QStringLiteral("choice"));
        choice->addItems(
            {QStringLiteral("5 minutes"), QStringLiteral("10 minutes"), QStringLiteral("15 minutes")});
        for (QPushButton *button : {start, stop, mnemonic}) {
            // Return presses a focused button, as in a dialog.
            button->setAutoDefault(true);
            layout->addWidget(button);
            QObject::connect(button, &QPushButton::clicked,
                             [this, button] { clicked << button->objectName(); });
        }
        mnemonic->setObjectName(QStringLiteral("mnemonic"));
        layout->addWidget(field);
        layout->addWidget(choice);
        QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &guarded),
                         &QShortcut::activated, [this] { clicked << QStringLiteral("shortcut"); });
        (new QVBoxLayout(&other))->addWidget(new QLineEdit);
        if (!later)
            makeGate();
        other.show();
        QWindowSystemInterface::flushWindowSystemEvents();
    }

    void makeGate() { gate = new KeyGate(start, m_keyboard, m_lasting); }

    // Shows it, and delivers what the window system says of it: exposed, activated.
    void show()
    {
        guarded.show();
        QWindowSystemInterface::flushWindowSystemEvents();
        activate(&guarded);
        start->setFocus();
    }

    static void activate(QWidget *window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    QWidget guarded, other;
    KeyLog log{&guarded};
    QPushButton *start = new QPushButton(QStringLiteral("Start"));
    QPushButton *stop = new QPushButton(QStringLiteral("Stop"));
    QPushButton *mnemonic = new QPushButton(QStringLiteral("&Do"));
    QLineEdit *field = new QLineEdit;
    QComboBox *choice = new QComboBox;
    QPointer<KeyGate> gate;
    QStringList clicked;

private:
    KeyboardActivity &m_keyboard;
    KeyGate::Lasting m_lasting;
};

enum class Do {
    nothing,   // time passes
    key,       // typed into the window that has the keyboard: the desktop reports it, then the window gets it
    keyFirst,  // the same, the window's event first and the desktop's report after it
    elsewhere, // typed into another application, or a locker's grab
    press,     // a key goes down and stays down, in the window
    repeat,    // the key held down repeats
    release,   // the key held down comes up
    text,      // an input method's text for the focused control
    menuKey,   // the Menu key: a context menu asked for from the keyboard
    click,     // a click on the named control, or on bare background ("")
    mouseDown, // the mouse button goes down on the named control, or bare background
    mouseUp,   // and comes up
    clickAway, // a click in another application
    leave,     // the app's other window takes the keyboard
    back,      // the guarded window takes it again
    grab,      // a screen locker takes the keyboard
    ungrab,    // and lets it go
    blank,     // the screen saver blanks the screen
    unblank,   // and the screen comes back
    forward,   // the app brings the window forward again
    pointer,   // the pointer moves
    focus,     // the named control takes the focus, as the app puts it there
    upAway,    // the mouse button held down comes up over another of the app's windows
    // A window manager's key binding (Alt+F4, a desktop switch) grabs the keyboard and moves the
    // focus under its grab: the grab's end goes to another client's window, never to the app's.
    bindingGrab,
    focusIn,      // the display hands the window the keyboard with no grab in force
    deliverKey,   // under a hold whose end the app never saw, the display delivers a key to the window
    deliverClick, // or a click, on the named control or bare background
    forgedGrab,   // another client sends the window a focus out to a grab of its own making
    batchGrab,    // a grab begins and ends while the app is busy: both read in one batch
};

struct Step {
    // Seconds after the window came up (before it, when less than 0).
    double at;
    Do what;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char *target = "";
    // When the user made it, when that was earlier than the app got to it (a busy machine).
    double madeAt = NAN;
};

// What the desktop does before the window comes up.
struct Before {
    // The app watches the desktop's keys and clicks from this many seconds before (a prompt it
    // scheduled); none: only from when the window shows.
    std::optional<double> watchFrom;
    // The display reports whole-desktop input and its idle time.
    bool wholeDesktop = true;
    bool idleTime = true;
    // The screen is blank, or a locker holds the keyboard, as the window comes up.
    bool blank = false;
    bool locked = false;
    // The gate is made for the window once it is on view (a main window a link brings forward).
    bool gateOnView = false;
    // The display's clock reads below zero (a forwarded display up some 25 days longer).
    bool belowZero = false;
};

struct Case {
    std::string row;
    Before before;
    QList<Step> steps;
    // What reached the window's keys, and which buttons were pressed.
    QStringList reached;
    QStringList clicked;
    // Where the ring is at the end ("" none), whether the hint shows, and where the focus is.
    const char *ring;
    bool hint;
    const char *focus = "start";
    KeyGate::Lasting lasting = KeyGate::Lasting::always;
    // Whether the gate is still there at the end.
    bool guarded = true;
    // The choice's chosen row at the end.
    int chosen = 0;
};

// Keys and mouse as the window system delivers them, stamped with the display's time.
class Desktop {
public:
    explicit Desktop(bool belowZero = false)
        : clock(belowZero ? QDateTime::fromMSecsSinceEpoch(-25LL * 24 * 3600 * 1000, Qt::UTC)
                          : QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC))
    {
        keyboard.setStampsAreTimes(true);
    }

    FakeClock clock;
    FakeKeyboardActivity keyboard{clock};

    qint64 now() const { return keyboard.displayTime(); }

    void key(QWidget *window, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat,
             qint64 madeAt)
    {
        keyFromKeyboard(window, type, key, modifiers, repeat, ulong(madeAt));
    }

    void mouse(QWidget *window, QPoint at, QEvent::Type type, qint64 madeAt)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), ulong(madeAt), QPointF(at), QPointF(window->mapToGlobal(at)), held,
            Qt::LeftButton, type);
    }
};

QString ringTarget()
{
    return FocusRing::shown() && FocusRing::shown()->target() ? FocusRing::shown()->target()->objectName()
                                                              : QString();
}

void run(const Case &c)
{
    SCOPED_TRACE(c.row);
    Desktop desktop(c.before.belowZero);
    FakeKeyboardActivity &keyboard = desktop.keyboard;
    keyboard.setSeesWholeDesktop(c.before.wholeDesktop);
    keyboard.setSaysIdleTime(c.before.idleTime);
    // Long enough before anything that the desktop was quiet.
    keyboard.move();
    desktop.clock.advance(10);
    const qint64 shownAt = desktop.now() + 5000;
    std::unique_ptr<KeyboardActivity::Watch> scheduled;
    Windows w(keyboard, c.lasting, c.before.gateOnView);
    if (c.before.blank)
        keyboard.setScreenBlank(true);
    const auto advanceTo = [&](double at) {
        const qint64 target = shownAt + qint64(std::lround(at * 1000));
        if (c.before.watchFrom && !scheduled && target >= shownAt - qint64(*c.before.watchFrom * 1000)) {
            desktop.clock.advance(double(shownAt - qint64(*c.before.watchFrom * 1000) - desktop.now()) /
                                  1000);
            scheduled = keyboard.watch();
        }
        if (target > desktop.now())
            desktop.clock.advance(double(target - desktop.now()) / 1000);
    };
    bool shown = false;
    Qt::Key held = Qt::Key_unknown;
    const auto control = [&](const char *name) -> QWidget * {
        return *name ? w.guarded.findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    };
    // Where the keys go now: a popup the window opened, else the active window.
    const auto keysWindow = [&] {
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup : &w.guarded;
    };
    QList<Step> steps = c.steps;
    steps.append({0, Do::nothing});
    std::stable_sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.at < b.at; });
    for (const Step &step : steps) {
        if (!shown && step.at >= 0) {
            advanceTo(0);
            if (c.before.locked)
                keyboard.grab();
            w.show();
            if (c.before.gateOnView)
                w.makeGate();
            shown = true;
        }
        advanceTo(step.at);
        const qint64 made =
            std::isnan(step.madeAt) ? desktop.now() : shownAt + qint64(std::lround(step.madeAt * 1000));
        switch (step.what) {
        case Do::nothing:
            break;
        case Do::key:
        case Do::keyFirst:
        case Do::deliverKey:
            if (step.what != Do::keyFirst)
                keyboard.press(quint64(made), isModifierKey(step.key));
            if (step.what == Do::deliverKey)
                keyboard.deliver(quint64(made));
            desktop.key(keysWindow(), QEvent::KeyPress, step.key, step.modifiers, false, made);
            desktop.key(keysWindow(), QEvent::KeyRelease, step.key, step.modifiers, false, made + 20);
            if (step.what == Do::keyFirst)
                keyboard.press(quint64(made), isModifierKey(step.key));
            break;
        case Do::elsewhere:
            keyboard.press(quint64(made), isModifierKey(step.key));
            break;
        case Do::press:
            held = step.key;
            keyboard.press(quint64(made));
            desktop.key(keysWindow(), QEvent::KeyPress, held, step.modifiers, false, made);
            break;
        case Do::repeat:
            desktop.key(keysWindow(), QEvent::KeyRelease, held, step.modifiers, true, made);
            desktop.key(keysWindow(), QEvent::KeyPress, held, step.modifiers, true, made);
            break;
        case Do::release:
            desktop.key(keysWindow(), QEvent::KeyRelease, held, step.modifiers, false, made);
            break;
        case Do::text: {
            keyboard.press(quint64(made));
            QInputMethodEvent text;
            text.setCommitString(QStringLiteral("é"));
            QApplication::sendEvent(QApplication::focusWidget(), &text);
            break;
        }
        case Do::menuKey:
            keyboard.press(quint64(made));
            desktop.key(&w.guarded, QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier, false, made);
            QWindowSystemInterface::handleContextMenuEvent(w.guarded.windowHandle(), false, QPoint(30, 30),
                                                           w.guarded.mapToGlobal(QPoint(30, 30)),
                                                           Qt::NoModifier);
            QWindowSystemInterface::flushWindowSystemEvents();
            desktop.key(&w.guarded, QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier, false, made + 20);
            EXPECT_FALSE(QApplication::activePopupWidget()) << "no menu opened";
            break;
        case Do::click:
        case Do::deliverClick:
        case Do::mouseDown:
        case Do::mouseUp: {
            QWidget *on = control(step.target);
            const QPoint at = on ? on->mapTo(&w.guarded, on->rect().center()) : QPoint(6, 6);
            if (step.what != Do::mouseUp) {
                keyboard.click(quint64(made));
                if (step.what == Do::deliverClick)
                    keyboard.deliver(quint64(made));
                desktop.mouse(&w.guarded, at, QEvent::MouseButtonPress, made);
            }
            if (step.what != Do::mouseDown)
                desktop.mouse(&w.guarded, at, QEvent::MouseButtonRelease, made + 30);
            break;
        }
        case Do::clickAway:
            keyboard.click(quint64(made));
            break;
        case Do::leave:
            Windows::activate(&w.other);
            break;
        case Do::back:
            Windows::activate(&w.guarded);
            break;
        case Do::grab:
            keyboard.grab();
            break;
        case Do::ungrab:
            keyboard.grabEnds();
            break;
        case Do::blank:
            keyboard.setScreenBlank(true);
            break;
        case Do::unblank:
            keyboard.setScreenBlank(false);
            break;
        case Do::forward:
            ASSERT_TRUE(w.gate);
            w.gate->broughtForward();
            break;
        case Do::pointer:
            keyboard.move();
            break;
        case Do::focus:
            control(step.target)->setFocus();
            break;
        case Do::upAway:
            desktop.mouse(&w.other, QPoint(6, 6), QEvent::MouseButtonRelease, made);
            break;
        case Do::bindingGrab:
            keyboard.focusOut(DisplayState::FocusMode::grab);
            keyboard.settle();
            break;
        case Do::focusIn:
            keyboard.focusIn(DisplayState::FocusMode::normal);
            break;
        case Do::forgedGrab:
            keyboard.focusOut(DisplayState::FocusMode::grab, true);
            keyboard.settle();
            break;
        case Do::batchGrab:
            keyboard.focusOut(DisplayState::FocusMode::grab);
            keyboard.focusIn(DisplayState::FocusMode::ungrab);
            keyboard.settle();
            break;
        }
    }
    // The desktop's reports that waited for the window's own events have waited long enough.
    desktop.clock.advance(KeyGate::matchSeconds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.log.keys, c.reached);
    EXPECT_EQ(w.clicked, c.clicked);
    EXPECT_EQ(ringTarget(), QString::fromLatin1(c.ring)) << "the ring";
    EXPECT_EQ(!w.gate.isNull(), c.guarded) << "the gate";
    if (w.gate) {
        EXPECT_EQ(w.gate->isHintShown(), c.hint) << "the hint";
        EXPECT_EQ(w.guarded.findChild<QWidget *>(QStringLiteral("keyHint")) &&
                      w.guarded.findChild<QWidget *>(QStringLiteral("keyHint"))->isVisible(),
                  c.hint)
            << "the hint's line";
    }
    const QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ(focus ? focus->objectName() : QString(), QString::fromLatin1(c.focus)) << "the focus";
    EXPECT_EQ(w.choice->currentIndex(), c.chosen) << "the choice";
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// Typing just before the window came up: a key in another application.
const Step typedBefore{-0.5, Do::elsewhere, Qt::Key_A};

const QStringList none;

} // namespace

TEST(KeyGate, HoldsAWindowThatCameUpByItselfToThePolicyRowByRow)
{
    useFixedLook();
    using L = KeyGate::Lasting;
    const QList<Case> cases = {
        // 1. Typing; or, before the window is still, a move or an answer key.
        {"1: a letter as the window listens hides the ring; Return a still second later waits for a move",
         {},
         {{1.2, Do::key, Qt::Key_A}, {2.3, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"1: a move before the window is still is typing",
         {},
         {{0.4, Do::key, Qt::Key_Tab}, {1.6, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"1: a key typed elsewhere as the window listens",
         {},
         {{1.5, Do::elsewhere, Qt::Key_B}, {1.6, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         false},
        // 2. Not on view.
        {"2: the key that wakes a blank screen is typing",
         {.blank = true},
         {{1, Do::key, Qt::Key_Space}, {1, Do::unblank}, {2.5, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"2: under a locker: keys and clicks act on nothing",
         {.locked = true},
         {{1, Do::key, Qt::Key_Return}, {1.5, Do::click, Qt::Key_unknown, {}, "start"}},
         none,
         none,
         "",
         false},
        {"2: a Return made before the window was on view, handled after",
         {},
         {{0.05, Do::key, Qt::Key_Return, {}, "", -0.1}, {1.2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        // 3, 4. Came up quiet.
        {"3: after a still second it listens: the ring on the default control",
         {},
         {{1, Do::nothing}},
         none,
         none,
         "start",
         false},
        {"4: Return answers from the default control",
         {},
         {{1.5, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"4: so does Space",
         {},
         {{1.5, Do::key, Qt::Key_Space}},
         {QStringLiteral("Space")},
         {QStringLiteral("start")},
         "start",
         false},
        {"4: on a display whose clock reads below zero",
         {.belowZero = true},
         {{1.5, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"4: a gate made for a window already on view (a main window a link brought forward)",
         {.gateOnView = true},
         {{1.5, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        // 5. Seen typing, still: an answer key.
        {"5: Return after a breath is a typist's, and the hint says how to answer",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"5: the hint shows until the ring does",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Return}, {2.7, Do::key, Qt::Key_Tab}},
         none,
         none,
         "start",
         false},
        {"5: the held answer restarts the wait: a move half a second after it is typing",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Return}, {2, Do::key, Qt::Key_Tab}},
         none,
         none,
         "",
         true},
        // 6. Seen typing, still, no ring: a move.
        {"6: Tab shows the ring where the focus is, and moves nothing",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Tab}},
         none,
         none,
         "start",
         false},
        {"6: an arrow on the choice changes nothing",
         {},
         {typedBefore, {0.2, Do::focus, Qt::Key_unknown, {}, "choice"}, {1.5, Do::key, Qt::Key_Down}},
         none,
         none,
         "choice",
         false,
         "choice"},
        // 7. Listening: a move.
        {"7: Tab moves the ring",
         {},
         {{1.5, Do::key, Qt::Key_Tab}},
         {QStringLiteral("Tab")},
         none,
         "stop",
         false,
         "stop"},
        // 8. Listening: any key within a look after the last move.
        {"8: Tab then Return 0.2 s later takes a completion",
         {},
         {{1.5, Do::key, Qt::Key_Tab}, {1.7, Do::key, Qt::Key_Return}},
         {QStringLiteral("Tab")},
         none,
         "",
         false,
         "stop"},
        {"8: after typing, Up then Return re-runs a shell's command",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Up}, {1.7, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         false},
        {"8: after typing, Left then Space fixes a word, and the length chosen stays",
         {},
         {typedBefore,
          {0.2, Do::focus, Qt::Key_unknown, {}, "choice"},
          {1.5, Do::key, Qt::Key_Left},
          {1.7, Do::key, Qt::Key_Space}},
         none,
         none,
         "",
         false,
         "choice"},
        {"8: a second Tab within the look is a typist's too",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Tab}, {1.7, Do::key, Qt::Key_Tab}},
         none,
         none,
         "",
         false},
        {"8: after typing, Up, 0.8 s, Return: a programmer reading a recalled command",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Up}, {2.3, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         false},
        {"8: after typing, Down, 0.7 s, Return: a writer opening a line",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Down}, {2.2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         false},
        {"8: as it listens, Tab then Return 0.9 s later",
         {},
         {{1.5, Do::key, Qt::Key_Tab}, {2.4, Do::key, Qt::Key_Return}},
         {QStringLiteral("Tab")},
         none,
         "",
         false,
         "stop"},
        // 9. Listening: an answer key a look or more after the last move.
        {"9: Tab, a look, Return answers from the default control",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Tab}, {2.5, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"9: Tab, 1.5 s, Return answers from the default control",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Tab}, {3, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"9: Tab, 1.5 s, Tab, 1.5 s, Return answers from the next control",
         {},
         {typedBefore,
          {1.5, Do::key, Qt::Key_Tab},
          {3, Do::key, Qt::Key_Tab},
          {4.5, Do::key, Qt::Key_Return}},
         {QStringLiteral("Tab"), QStringLiteral("Return")},
         {QStringLiteral("stop")},
         "stop",
         false,
         "stop"},
        // 10. A lone modifier, a release, the repeats of a key that went through.
        {"10: Shift alone is no typing",
         {},
         {{0.6, Do::key, Qt::Key_Shift}, {1.1, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"10: nor as the window listens",
         {},
         {{1.5, Do::key, Qt::Key_Shift}, {1.6, Do::key, Qt::Key_Return}},
         {QStringLiteral("Shift"), QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"10: a held key's release does not restart the wait",
         {},
         {{0.3, Do::press, Qt::Key_Space}, {1.5, Do::release}, {1.6, Do::key, Qt::Key_Tab}},
         none,
         none,
         "start",
         false},
        {"10: an arrow that went through moves as it repeats; Return within a look of the last repeat is "
         "typing",
         {},
         {{0.2, Do::focus, Qt::Key_unknown, {}, "choice"},
          {1.5, Do::press, Qt::Key_Down},
          {2, Do::repeat},
          {2.1, Do::repeat},
          {2.2, Do::release},
          {2.4, Do::key, Qt::Key_Return}},
         {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")},
         none,
         "",
         false,
         "choice",
         L::always,
         true,
         2},
        // 11. A key held down whose press was held back.
        {"11: its repeats are typing",
         {},
         {{0.3, Do::press, Qt::Key_Space},
          {0.8, Do::repeat},
          {1.3, Do::repeat},
          {1.8, Do::repeat},
          {1.9, Do::release},
          {2.2, Do::key, Qt::Key_Tab}},
         none,
         none,
         "",
         false},
        // 12. A shortcut, a mnemonic, the Menu key, Shift+F10.
        {"12: a mnemonic, a shortcut and Shift+F10 act on nothing, and are typing",
         {},
         {{1.5, Do::key, Qt::Key_D, Qt::AltModifier},
          {1.6, Do::keyFirst, Qt::Key_Q, Qt::ControlModifier},
          {1.7, Do::key, Qt::Key_F10, Qt::ShiftModifier},
          {2.2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         false},
        {"12: the Menu key opens no menu, and is typing",
         {},
         {{0.2, Do::focus, Qt::Key_unknown, {}, "field"}, {1.5, Do::menuKey}, {2.2, Do::key, Qt::Key_P}},
         none,
         none,
         "",
         false,
         "field"},
        // 13. A click begun in the first moment.
        {"13: on bare background at 0.3 s, then Space a second later: its release was typing too",
         {},
         {{0.3, Do::click}, {1.3, Do::key, Qt::Key_Space}},
         none,
         none,
         "",
         false},
        {"13: on Start at 0.1 s, after typing",
         {},
         {typedBefore, {0.1, Do::click, Qt::Key_unknown, {}, "start"}},
         none,
         none,
         "",
         false},
        {"13: a press held from 0.5 s to 1 s, then Space",
         {},
         {{0.5, Do::mouseDown, Qt::Key_unknown, {}, "start"},
          {1, Do::mouseUp, Qt::Key_unknown, {}, "start"},
          {1.3, Do::key, Qt::Key_Space}},
         none,
         none,
         "",
         false},
        {"13: a press held back whose release went elsewhere holds back no later click",
         {},
         {{0.3, Do::mouseDown, Qt::Key_unknown, {}, "start"},
          {0.5, Do::upAway},
          {2, Do::click, Qt::Key_unknown, {}, "stop"}},
         none,
         {QStringLiteral("stop")},
         "",
         false,
         "stop"},
        {"13: a double click whose second click is at 0.82 s",
         {},
         {{0.6, Do::click, Qt::Key_unknown, {}, "start"}, {0.82, Do::click, Qt::Key_unknown, {}, "start"}},
         none,
         none,
         "",
         false},
        {"13: on Start 0.15 s after the window came up, the machine too busy to get to it for a second",
         {},
         {typedBefore, {1.15, Do::click, Qt::Key_unknown, {}, "start", 0.15}},
         none,
         none,
         "",
         false},
        // 14, 15. A click after the first moment.
        {"14: on Stop 0.85 s after a quiet window came up",
         {},
         {{0.85, Do::click, Qt::Key_unknown, {}, "stop"}},
         none,
         {QStringLiteral("stop")},
         "",
         false,
         "stop"},
        {"14: on Stop: it is pressed, and the keys act at once",
         {},
         {typedBefore, {1, Do::click, Qt::Key_unknown, {}, "stop"}, {1.1, Do::key, Qt::Key_A}},
         {QStringLiteral("A")},
         {QStringLiteral("stop")},
         "",
         false,
         "stop"},
        {"15: on bare background at 1.5 s, Return 0.3 s later answers",
         {},
         {typedBefore, {1.5, Do::click}, {1.8, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "",
         false},
        // 16, 17. Aimed; the keyboard lost.
        {"16, 17: after a click any key acts, until the window loses the keyboard",
         {},
         {{1.5, Do::click},
          {1.6, Do::key, Qt::Key_A},
          {1.7, Do::leave},
          {1.8, Do::back},
          {2, Do::key, Qt::Key_B}},
         {QStringLiteral("A")},
         none,
         "",
         false},
        {"17: a window that listened, back with the keyboard, waits again",
         {},
         {{1.5, Do::leave}, {1.6, Do::back}, {2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         false},
        // 18. It comes up again.
        {"18: the keyboard back from a locker: the password is typing, a click 0.1 s after is for nothing",
         {},
         {{1.5, Do::grab},
          {2, Do::elsewhere, Qt::Key_S},
          {2.2, Do::elsewhere, Qt::Key_E},
          {2.4, Do::elsewhere, Qt::Key_Return},
          {2.8, Do::ungrab},
          {2.9, Do::click, Qt::Key_unknown, {}, "start"},
          {4.2, Do::key, Qt::Key_Space}},
         none,
         none,
         "",
         true},
        {"18: brought forward again: a new first moment",
         {},
         {{2, Do::forward}, {2.2, Do::click, Qt::Key_unknown, {}, "start"}},
         none,
         none,
         "",
         false},
        {"18: a window that listened, brought forward just after a click elsewhere, waits for a move",
         {},
         {{2, Do::clickAway}, {2.2, Do::forward}, {3.5, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"18: the screen blanked and woken by a lone Shift: Return 1.6 s later is a typist's",
         {.blank = true},
         {{3, Do::key, Qt::Key_Shift}, {3, Do::unblank}, {4.6, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"18: the screen back from blank: the key that woke it was typing",
         {},
         {{1.5, Do::blank}, {5, Do::key, Qt::Key_Space}, {5, Do::unblank}, {6.2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        // 19. A window a link brought forward, guarded until used.
        {"19: a click after the first moment makes it the user's",
         {},
         {typedBefore, {0.9, Do::click, Qt::Key_unknown, {}, "field"}, {1, Do::key, Qt::Key_A}},
         {QStringLiteral("A")},
         none,
         "",
         false,
         "field",
         L::untilUsed,
         false},
        {"19: so does a look after a move",
         {},
         {typedBefore,
          {0.2, Do::focus, Qt::Key_unknown, {}, "field"},
          {1.5, Do::key, Qt::Key_Tab},
          {2.5, Do::key, Qt::Key_E}},
         {QStringLiteral("E")},
         none,
         "field",
         false,
         "field",
         L::untilUsed,
         false},
        {"19: not a move and keys within its look",
         {},
         {typedBefore, {1.5, Do::key, Qt::Key_Down}, {1.7, Do::key, Qt::Key_S}, {1.8, Do::key, Qt::Key_E}},
         none,
         none,
         "",
         false,
         "start",
         L::untilUsed,
         true},
        // 20. A popup the window opened.
        {"20: keys to the choice's list are judged as the window's",
         {},
         {{0.2, Do::focus, Qt::Key_unknown, {}, "choice"},
          {1.5, Do::key, Qt::Key_Space},
          {1.6, Do::key, Qt::Key_Down},
          {1.7, Do::key, Qt::Key_Return}},
         {QStringLiteral("Space")},
         none,
         "",
         false,
         "",
         L::always,
         true,
         0},
        // 21. Before the window comes up.
        {"21: a prompt the app scheduled counts keys from 3 s before",
         {.watchFrom = 3},
         {{-1.5, Do::elsewhere, Qt::Key_A}, {1.2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"21: and clicks",
         {.watchFrom = 3},
         {{-1, Do::clickAway}, {1.2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"21: not the pointer's moves",
         {.watchFrom = 3},
         {{-0.5, Do::pointer}, {1.2, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"21: for any other window the display's idle time stands in, the pointer too",
         {},
         {{-0.5, Do::pointer}, {1.2, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"21: with neither, the window counts as quiet",
         {.wholeDesktop = false, .idleTime = false},
         {{-0.5, Do::elsewhere, Qt::Key_A}, {1.2, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        // 27. Held off view, then handed the keyboard or delivered input: on view again.
        {"27: a key binding's grab whose end went elsewhere, then the keyboard handed back: Return 1.5 s "
         "later answers",
         {},
         {{-1, Do::bindingGrab}, {0.5, Do::focusIn}, {2, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"27: the keyboard handed back just after typing elsewhere: Return 1.5 s later is a typist's",
         {},
         {{-1, Do::bindingGrab},
          {1.5, Do::elsewhere, Qt::Key_A},
          {2, Do::focusIn},
          {3.5, Do::key, Qt::Key_Return}},
         none,
         none,
         "",
         true},
        {"27: a key the display delivers ends the hold: it was typing, and Tab, 1.5 s, Return answers",
         {},
         {{-1, Do::bindingGrab},
          {1, Do::deliverKey, Qt::Key_Return},
          {2.5, Do::key, Qt::Key_Tab},
          {4, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"27: a click the display delivers ends the hold and presses nothing; one after the first moment "
         "does",
         {},
         {{-1, Do::bindingGrab},
          {1, Do::deliverClick, Qt::Key_unknown, {}, "stop"},
          {1.5, Do::click, Qt::Key_unknown, {}, "stop"},
          {2, Do::click, Qt::Key_unknown, {}, "stop"}},
         none,
         {QStringLiteral("stop")},
         "",
         false,
         "stop"},
        {"27: a key delivered to a blank screen's window whose waking the display never said",
         {.blank = true},
         {{3, Do::deliverKey, Qt::Key_Space}, {4.5, Do::key, Qt::Key_Tab}, {6, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"27: a focus out to a grab that another client forged holds nothing",
         {},
         {{0.5, Do::forgedGrab}, {1.5, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
        {"27: a grab begun and ended in one batch holds nothing",
         {},
         {{0.5, Do::batchGrab}, {1.5, Do::key, Qt::Key_Return}},
         {QStringLiteral("Return")},
         {QStringLiteral("start")},
         "start",
         false},
    };
    for (const Case &c : cases)
        run(c);
    usePointer();
}

// An input method's text is typed as keys are: held back with them, and typing.
TEST(KeyGate, HoldsBackAnInputMethodsTextUnlessAimed)
{
    useFixedLook();
    for (const bool aimed : {false, true}) {
        SCOPED_TRACE(aimed ? "after a click" : "as it listens");
        Desktop desktop;
        desktop.clock.advance(10);
        Windows w(desktop.keyboard, KeyGate::Lasting::always);
        w.show();
        w.field->setFocus();
        desktop.clock.advance(1.5);
        if (aimed)
            desktop.mouse(&w.guarded, QPoint(6, 6), QEvent::MouseButtonPress, desktop.now());
        QInputMethodEvent text;
        text.setCommitString(QStringLiteral("é"));
        QApplication::sendEvent(w.field, &text);
        EXPECT_EQ(w.field->text(), aimed ? QStringLiteral("é") : QString());
        EXPECT_EQ(w.gate->isOpen(), aimed) << "typing shuts it";
    }
    usePointer();
}

// The gate keeps to its own window and to the keyboard's keys: what the app sends itself goes
// through. The desktop's keys are asked for only while the window is up.
TEST(KeyGate, HoldsBackNoOtherWindowsKeysNorTheAppsOwn)
{
    useFixedLook();
    Desktop desktop;
    desktop.clock.advance(10);
    auto w = std::make_unique<Windows>(desktop.keyboard, KeyGate::Lasting::always);
    EXPECT_FALSE(desktop.keyboard.isWatched()) << "not up yet";
    w->show();
    EXPECT_TRUE(desktop.keyboard.isWatched());
    Windows::activate(&w->other);
    auto *otherField = w->other.findChild<QLineEdit *>();
    otherField->setFocus();
    desktop.key(&w->other, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, desktop.now());
    EXPECT_EQ(otherField->text(), QStringLiteral("a"));

    Windows::activate(&w->guarded);
    w->start->setFocus();
    QKeyEvent sent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->guarded.windowHandle(), &sent);
    EXPECT_EQ(w->clicked, QStringList{QStringLiteral("start")}) << "the app's own Return";

    w->guarded.hide();
    EXPECT_FALSE(desktop.keyboard.isWatched()) << "nothing to guard";
    w->guarded.show();
    EXPECT_TRUE(desktop.keyboard.isWatched());
    w.reset();
    EXPECT_FALSE(desktop.keyboard.isWatched());
    usePointer();
}
