// The desktop's keyboard on a real X server with a window manager (Xvfb and openbox), keys and
// clicks made with xdotool: while watched, every key the server sees is reported, on the clock Qt's
// key events carry, also the keys typed into another client's grab; a modifier is told from other
// keys; clicks are reported, the wheel is not; the display's clock is read as the events stamp it;
// another client's grab taking the keyboard and giving it back is reported, the app's own popup's
// is not; the screen saver's blank is heard; once the watch ends nothing more comes. An X server
// without them says so once, and only the app's own windows tell.
#include "LogCapture.h"
#include "ScreenLocker.h"
#include "TestSupport.h"
#include "platform/linux/X11KeyboardActivity.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// A window of the app's own that keeps the stamps of the keys it gets.
class Stamps : public QWidget {
public:
    Stamps()
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(300, 200);
    }

    QList<quint64> presses;

protected:
    void keyPressEvent(QKeyEvent *event) override { presses.append(event->timestamp()); }
};

// What the desktop reported.
struct Reports {
    explicit Reports(KeyboardActivity &keyboard)
    {
        QObject::connect(&keyboard, &KeyboardActivity::keyPressed, &keyboard,
                         [this](quint64 time, bool modifier) {
                             keys.append({time, modifier});
                         });
        QObject::connect(&keyboard, &KeyboardActivity::keyboardReturned, &keyboard, [this] { ++returned; });
    }

    QList<std::pair<quint64, bool>> keys;
    int returned = 0;
};

void type(const char *what)
{
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(what)}), 0);
}

bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return waitUntil([&] { return QApplication::activeWindow() == window && window->hasFocus(); });
}

} // namespace

TEST(X11KeyboardActivity, ReportsEveryKeyTheServerSeesWhileWatched)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11KeyboardActivity keyboard;
    ASSERT_TRUE(keyboard.seesWholeDesktop());
    Reports reports(keyboard);
    Stamps window;
    ASSERT_TRUE(activate(&window));
    type("a");
    ASSERT_TRUE(waitUntil([&] { return window.presses.size() == 1; }));

    std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    type("b");
    ASSERT_TRUE(waitUntil([&] { return window.presses.size() == 2 && reports.keys.size() == 1; }));
    EXPECT_EQ(reports.keys[0].first, window.presses[1]) << "the same clock as Qt's key events";
    EXPECT_FALSE(reports.keys[0].second);
    for (const char *modifier : {"Shift_L", "Control_L", "Alt_L"}) {
        SCOPED_TRACE(modifier);
        const qsizetype before = reports.keys.size();
        type(modifier);
        ASSERT_TRUE(waitUntil([&] { return reports.keys.size() == before + 1; }));
        EXPECT_TRUE(reports.keys.last().second) << "a modifier";
    }
    type("shift+Tab");
    ASSERT_TRUE(waitUntil([&] { return reports.keys.size() == 6; }));
    EXPECT_EQ(reports.keys[4].second, true);
    EXPECT_EQ(reports.keys[5].second, false) << "Tab with Shift held";

    // Into a screen locker's grab: the app's window gets nothing, the desktop's keyboard reports
    // each key, and the locker letting go gives the keyboard back.
    const qsizetype got = window.presses.size();
    {
        ScreenLocker locker;
        ASSERT_TRUE(locker.lock());
        type("p");
        type("w");
        ASSERT_TRUE(waitUntil([&] { return reports.keys.size() == 8; }));
        locker.unlock();
        EXPECT_TRUE(waitUntil([&] { return reports.returned == 1; })) << "the keyboard came back";
    }
    EXPECT_EQ(window.presses.size(), got) << "nothing typed into the grab reached the window";

    // A locker that took the keyboard before the window came: the window manager gives the
    // window the focus under the grab, and the keyboard comes to it only as the grab ends.
    {
        ScreenLocker locker;
        ASSERT_TRUE(locker.lock());
        Stamps later;
        later.show();
        later.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &later; }));
        locker.unlock();
        EXPECT_TRUE(waitUntil([&] { return reports.returned == 2; })) << "the keyboard came to it";
        ASSERT_TRUE(activate(&window));
    }

    // The app's own popup holds the grab while it is open: its closing gives back nothing new.
    {
        QMenu menu;
        menu.addAction(QStringLiteral("An item"));
        menu.popup(window.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(
            waitUntil([&] { return menu.isVisible() && QApplication::activePopupWidget() == &menu; }));
        type("Down");
        type("Escape");
        ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
        // A key typed after it comes after its focus events, on the same connection.
        const qsizetype before = window.presses.size();
        type("x");
        ASSERT_TRUE(waitUntil([&] { return window.presses.size() == before + 1; }));
        EXPECT_EQ(reports.returned, 2) << "the popup's end gave back nothing";
    }

    // Once the watch ends, nothing: another watcher sees the next key, this one does not.
    watch.reset();
    const qsizetype reported = reports.keys.size();
    X11KeyboardActivity other;
    Reports otherReports(other);
    const std::unique_ptr<KeyboardActivity::Watch> otherWatch = other.watch();
    type("c");
    ASSERT_TRUE(waitUntil([&] { return otherReports.keys.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.keys.size(), reported);
}

// An X server whose XInput sends no raw events (the Generic Event Extension turned off, which they
// travel in): the keyboard says it sees only the app's own windows, and the log says why, once.
TEST(X11KeyboardActivity, WithoutRawKeysSaysSoOnce)
{
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-extension"),
                  QStringLiteral("Generic Event Extension")});
    ASSERT_TRUE(server.waitForReadyRead(10000)) << "Xvfb started";
    const QByteArray display = ':' + server.readLine().trimmed();
    LogCapture log("stillwick.platform");
    {
        X11KeyboardActivity keyboard(nullptr, display);
        EXPECT_FALSE(keyboard.seesWholeDesktop());
        const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
        EXPECT_TRUE(keyboard.isWatched());
    }
    EXPECT_EQ(log.messages().size(), 1) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(
        log.messages().value(0).startsWith(QLatin1String("keys typed in other applications are not seen")));
    server.terminate();
    server.waitForFinished(5000);
}

// The display's clock as the app reads it: a key's stamp, read on it, is the moment it was made,
// a moment before the app got it; the clock does not go back. The desktop's clicks are reported,
// the wheel's steps are not, and the last key or click is remembered with when the watch began.
TEST(X11KeyboardActivity, ReadsTheDisplaysClockAndItsClicks)
{
    X11KeyboardActivity keyboard;
    Stamps window;
    ASSERT_TRUE(activate(&window));
    QList<quint64> clicks;
    QObject::connect(&keyboard, &KeyboardActivity::buttonPressed, &keyboard,
                     [&](quint64 time) { clicks.append(time); });
    const qint64 before = keyboard.displayTime();
    const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    const qint64 began = keyboard.displayTime();
    ASSERT_TRUE(keyboard.watchedSince());
    EXPECT_TRUE(*keyboard.watchedSince() >= before && *keyboard.watchedSince() <= began);
    EXPECT_FALSE(keyboard.lastInput());
    type("k");
    ASSERT_TRUE(waitUntil([&] { return !window.presses.isEmpty(); }));
    const qint64 now = keyboard.displayTime();
    const qint64 made = keyboard.timeOf(window.presses.last());
    EXPECT_LE(made, now) << "made before the app got it";
    EXPECT_GT(made, now - 1000) << "a moment before";
    EXPECT_GE(made, before);
    ASSERT_TRUE(waitUntil([&] { return keyboard.lastInput() == made; })) << "the last input";

    for (const char *button : {"1", "4", "3"})
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::fromLatin1(button)});
    ASSERT_TRUE(waitUntil([&] { return clicks.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.size(), 2) << "the left and right buttons, not the wheel";
    EXPECT_EQ(keyboard.lastInput(), keyboard.timeOf(clicks.last()));
    EXPECT_GE(keyboard.displayTime(), now) << "the clock goes on";
}

// The screen saver blanks the screen and the next key brings it back; a locker's grab takes the
// keyboard from the app's window, and gives it back.
TEST(X11KeyboardActivity, HearsTheScreenBlankAndTheKeyboardTaken)
{
    X11KeyboardActivity keyboard;
    Stamps window;
    ASSERT_TRUE(activate(&window));
    const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    QList<bool> blanks;
    int taken = 0;
    int returned = 0;
    QObject::connect(&keyboard, &KeyboardActivity::screenBlankChanged, &keyboard,
                     [&](bool blank) { blanks.append(blank); });
    QObject::connect(&keyboard, &KeyboardActivity::keyboardTaken, &keyboard, [&] { ++taken; });
    QObject::connect(&keyboard, &KeyboardActivity::keyboardReturned, &keyboard, [&] { ++returned; });
    EXPECT_FALSE(keyboard.isScreenBlank());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return keyboard.isScreenBlank(); })) << "blanked";
    type("space");
    ASSERT_TRUE(waitUntil([&] { return !keyboard.isScreenBlank(); })) << "woken by the key";
    EXPECT_EQ(blanks, (QList<bool>{true, false}));

    ScreenLocker locker;
    ASSERT_TRUE(locker.lock());
    ASSERT_TRUE(waitUntil([&] { return taken == 1; })) << "taken";
    EXPECT_TRUE(keyboard.isKeyboardHeldElsewhere());
    locker.unlock();
    ASSERT_TRUE(waitUntil([&] { return returned == 1; })) << "given back";
    EXPECT_FALSE(keyboard.isKeyboardHeldElsewhere());

    // The app's own popup takes nothing.
    QMenu menu;
    menu.addAction(QStringLiteral("An item"));
    menu.popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == &menu; }));
    type("Escape");
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    type("x");
    ASSERT_TRUE(waitUntil([&] { return window.presses.size() >= 2; }));
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(keyboard.isKeyboardHeldElsewhere());
}
