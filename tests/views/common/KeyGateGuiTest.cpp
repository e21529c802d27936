// A window that takes the keyboard unasked lets no key through until the keyboard has been still
// for a moment: typing that goes on as it comes up, for however long, reaches nothing in it.
#include "GuiTestSupport.h"
#include "KeysTestSupport.h"
#include "platform/fake/FakeClock.h"
#include "views/common/KeyGate.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// A control that keeps the keys that reach it.
class KeyLog : public QWidget {
public:
    KeyLog() { setFocusPolicy(Qt::StrongFocus); }

    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { log(event, QStringLiteral("press")); }
    void keyReleaseEvent(QKeyEvent *event) override { log(event, QStringLiteral("release")); }

private:
    void log(QKeyEvent *event, const QString &what)
    {
        keys << what + (event->isAutoRepeat() ? QStringLiteral(" again ") : QStringLiteral(" ")) +
                    QKeySequence(event->key()).toString();
        event->accept();
    }
};

// One window guarded by a gate, another beside it, each with a control that keeps its keys.
struct Windows {
    explicit Windows(FakeClock &clock)
    {
        for (QWidget *window : {&guarded, &other})
            window->resize(200, 100);
        (new QVBoxLayout(&guarded))->addWidget(guardedLog);
        (new QVBoxLayout(&other))->addWidget(otherLog);
        gate = new KeyGate(guardedLog, clock);
        other.show();
        guarded.show();
        guardedLog->setFocus();
        otherLog->setFocus();
        activate(&guarded);
    }

    static void activate(QWidget *window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    QWidget guarded, other;
    KeyLog *guardedLog = new KeyLog, *otherLog = new KeyLog;
    KeyGate *gate;
};

} // namespace

// What reaches the guarded window of what the keyboard sends, moments apart on the clock.
TEST(KeyGate, LetsKeysThroughOnlyOnceTheKeyboardHasBeenStillForAMoment)
{
    useFixedLook();
    enum class Do { click, press, repeat, release, activateOther, activateAgain };
    struct Step {
        double after;
        Do what;
        Qt::Key key = Qt::Key_Return;
    };
    const struct Case {
        const char *what;
        QList<Step> steps;
        QStringList reached;
    } cases[] = {
        {"a key as the window comes up", {{0, Do::click}, {0.5, Do::click, Qt::Key_Space}}, {}},
        {"typing that goes on for three seconds",
         {{0.4, Do::click, Qt::Key_A},
          {0.4, Do::click, Qt::Key_Space},
          {0.4, Do::click},
          {0.4, Do::click, Qt::Key_B},
          {0.4, Do::click, Qt::Key_Space},
          {0.4, Do::click},
          {0.4, Do::click, Qt::Key_C},
          {0.4, Do::click}},
         {}},
        {"a key once the keyboard has been still, and every key after it",
         {{KeyGate::quietSeconds, Do::click}, {0.1, Do::click, Qt::Key_A}},
         {QStringLiteral("press Return"), QStringLiteral("release Return"), QStringLiteral("press A"),
          QStringLiteral("release A")}},
        {"each key kept back waits anew",
         {{0.6, Do::click, Qt::Key_A}, {0.9, Do::click, Qt::Key_B}, {KeyGate::quietSeconds, Do::click}},
         {QStringLiteral("press Return"), QStringLiteral("release Return")}},
        {"a key held down since it came up, repeating, then let go",
         {{0, Do::press},
          {0.5, Do::repeat},
          {0.5, Do::repeat},
          {0.5, Do::repeat},
          {0.5, Do::release},
          {KeyGate::quietSeconds, Do::click, Qt::Key_Space}},
         {QStringLiteral("press Space"), QStringLiteral("release Space")}},
        {"the window taking the keyboard again",
         {{KeyGate::quietSeconds, Do::click},
          {0, Do::activateOther},
          {5, Do::activateAgain},
          {0.5, Do::click, Qt::Key_A},
          {KeyGate::quietSeconds, Do::click, Qt::Key_B}},
         {QStringLiteral("press Return"), QStringLiteral("release Return"), QStringLiteral("press B"),
          QStringLiteral("release B")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        Windows w(clock);
        ASSERT_EQ(QApplication::activeWindow(), &w.guarded);
        for (const Step &step : c.steps) {
            clock.advance(step.after);
            switch (step.what) {
            case Do::click:
                typeKey(step.key);
                break;
            case Do::press:
            case Do::repeat:
                keyFromKeyboard(&w.guarded, QEvent::KeyPress, step.key, Qt::NoModifier,
                                step.what == Do::repeat);
                break;
            case Do::release:
                keyFromKeyboard(&w.guarded, QEvent::KeyRelease, step.key);
                break;
            case Do::activateOther:
                Windows::activate(&w.other);
                break;
            case Do::activateAgain:
                Windows::activate(&w.guarded);
                break;
            }
        }
        EXPECT_EQ(w.guardedLog->keys, c.reached);
        EXPECT_EQ(w.otherLog->keys, QStringList());
    }
}

// The gate keeps to its own window, and to the keyboard's keys: what the app sends itself goes
// through.
TEST(KeyGate, HoldsBackNoOtherWindowsKeysNorTheAppsOwn)
{
    useFixedLook();
    FakeClock clock;
    Windows w(clock);
    ASSERT_FALSE(w.gate->isOpen());

    Windows::activate(&w.other);
    typeKey(Qt::Key_A);
    EXPECT_EQ(w.otherLog->keys, (QStringList{QStringLiteral("press A"), QStringLiteral("release A")}));

    Windows::activate(&w.guarded);
    QKeyEvent sent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w.guardedLog, &sent);
    EXPECT_EQ(w.guardedLog->keys, QStringList{QStringLiteral("press Return")});
    EXPECT_FALSE(w.gate->isOpen());
    clock.advance(KeyGate::quietSeconds);
    EXPECT_TRUE(w.gate->isOpen());
}
