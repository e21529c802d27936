// The prompts on a real X server with a window manager (Xvfb and openbox), the desktop's own
// keyboard and the hub's: what the desktop tests of the prompts share.
#pragma once

#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "PromptsTestSupport.h"
#include "ScreenLocker.h"
#include "X11TestSupport.h"
#include "platform/linux/DesktopWindowManager.h"
#include "platform/linux/X11KeyboardActivity.h"
#include "sessions/SessionManager.h"
#include "shell/OverlayPresenter.h"
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"
#include "views/prompts/OverlayViews.h"
#include "views/prompts/OverlayWindow.h"
#include "views/prompts/PromptSurface.h"
#include "views/prompts/ScreenOverlayWindows.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace stillwick::test {

// A property of 32-bit values (atoms, cardinals, windows) as the server holds it now.
inline QList<uint32_t> property(xcb_window_t window, const char *name)
{
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    QList<uint32_t> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        values.append(data[i]);
    return values;
}

// A text property as the server holds it now.
inline QByteArray text(xcb_window_t window, const char *name)
{
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        connection(),
        xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Waits until the window manager has dealt with what the app asked of it so far, and with the
// focus changes that brought about: a name given to `window` comes back as the name the window
// manager shows for it, twice in a row; then its own title, if it has one.
inline bool windowManagerCaughtUp(QWidget *window)
{
    static int marks = 0;
    const xcb_window_t id = xcb_window_t(window->winId());
    const QByteArray title = window->windowTitle().toUtf8();
    for (int round = 0; round < (title.isEmpty() ? 2 : 3); ++round) {
        const QByteArray mark = round < 2 ? "caught up " + QByteArray::number(++marks) : title;
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"),
                            atom("UTF8_STRING"), 8, uint32_t(mark.size()), mark.constData());
        xcb_flush(connection());
        if (!waitUntil([&] { return text(id, "_NET_WM_VISIBLE_NAME") == mark; }))
            return false;
    }
    return true;
}

template <typename T> T *find(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(child) << name;
    return child;
}

inline void click(QWidget *window, const char *name)
{
    if (auto *button = find<QAbstractButton>(window, name)) {
        ASSERT_TRUE(button->isVisible()) << name;
        button->click();
    }
}

// What the desktop's keyboard reported: each key pressed anywhere, and the keyboard coming back
// from another client's grab. Connected after the hub's windows, it hears each report after them.
struct DesktopReports {
    explicit DesktopReports(KeyboardActivity &keyboard)
    {
        QObject::connect(&keyboard, &KeyboardActivity::keyPressed, &keyboard, [this] { ++keys; });
        QObject::connect(&keyboard, &KeyboardActivity::keyboardReturned, &keyboard, [this] { ++returned; });
    }

    int keys = 0;
    int returned = 0;
};

// The buttons of a prompt that were pressed, by name, in order, and what its choosing controls
// hold: the chosen card and the minutes.
class PromptAnswers {
public:
    explicit PromptAnswers(QWidget *prompt) : m_prompt(prompt)
    {
        for (QAbstractButton *button : prompt->findChildren<QAbstractButton *>()) {
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, button] { pressed << button->objectName(); });
        }
        chosen = choice();
    }

    QStringList choice() const
    {
        QStringList held;
        if (!m_prompt)
            return held;
        for (const QAbstractButton *button : m_prompt->findChildren<QAbstractButton *>()) {
            if (button->isCheckable() && button->isChecked())
                held << button->objectName();
        }
        for (const QAbstractSpinBox *stepper : m_prompt->findChildren<QAbstractSpinBox *>())
            held << stepper->objectName() + u'=' + stepper->text();
        return held;
    }

    QStringList pressed;
    // As the prompt came up.
    QStringList chosen;

private:
    QPointer<QWidget> m_prompt;
};

class OverlayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(keyboard.seesWholeDesktop());
        hub.keyboard = &keyboard;
        hub.relaunch();
        useFixedLook();
        work = mode(QStringLiteral("Work"), 1);
        stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);
        hub->modes().setModes({work, stretch});
        installOverlayViews(*hub, windowManager);
    }

    ScreenOverlayWindows &windows() { return dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows()); }
    OverlayWindow *window()
    {
        EXPECT_EQ(windows().count(), 1);
        return windows().windows().value(0);
    }

    // Waits until the window manager has put the window up as the overlay asks.
    bool managed(OverlayWindow *w)
    {
        const xcb_window_t id = xcb_window_t(w->winId());
        const uint32_t fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
        const uint32_t above = atom("_NET_WM_STATE_ABOVE");
        return waitUntil([&] {
            const QList<uint32_t> state = property(id, "_NET_WM_STATE");
            return state.contains(fullscreen) && state.contains(above) &&
                   property(root(), "_NET_ACTIVE_WINDOW") == QList<uint32_t>{id};
        });
    }

    // Waits until the prompt is on view, up as the overlay asks and with the keyboard: the moment
    // the user can first see it.
    bool onView(OverlayWindow *w)
    {
        return w && managed(w) && waitUntil([&] {
                   return w->windowHandle()->isExposed() && QApplication::activeWindow() == w &&
                          inputFocus() == w->winId();
               });
    }

    KeyGate *gate() { return window() ? window()->content()->findChild<KeyGate *>() : nullptr; }
    // The gate of the prompt that has the keyboard, of one screen or several.
    KeyGate *keyGate()
    {
        OverlayWindow *keyed = windows().keyWindow();
        return keyed ? keyed->content()->findChild<KeyGate *>() : nullptr;
    }

    // Waits until the prompt that has the keyboard is past its first moments as its gate sees them:
    // on view, with the keys, and still since it came up or was last typed at. A prompt the app saw
    // come up only now rightly holds keys back, however long ago the window manager put it up; the
    // hub's clock runs on alongside.
    bool promptSettled()
    {
        QDeadlineTimer deadline(10000);
        for (;;) {
            const KeyGate *keys = keyGate();
            const std::optional<KeyGate::State> state = keys ? std::optional(keys->state()) : std::nullopt;
            if (state == KeyGate::State::needsMove || state == KeyGate::State::listening ||
                state == KeyGate::State::aimed)
                return true;
            if (deadline.hasExpired())
                return false;
            breathe(0.05);
        }
    }

    // Presses a key meant for the prompt, as a user who reads it first: once the keyboard has been
    // still a moment there and the prompt is settled, and, on a prompt that has seen typing, after a
    // move that shows the ring and a look at where it is. True once `through` (what the key does
    // when it gets through). The window manager may take the keys away and give them back as windows
    // come and go, and the prompt then waits anew: the key is pressed again.
    bool pressOnPrompt(const char *key, const std::function<bool()> &through)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            breathe(KeyGate::quietSeconds + 0.1);
            if (!promptSettled())
                return false;
            KeyboardWatch handedOver;
            if (keyGate()->state() == KeyGate::State::needsMove) {
                KeyboardWatch moved;
                xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
                if (!waitUntil([&] { return moved.releases > 0; }))
                    return false;
                breathe(KeyGate::lookSeconds + 0.1);
            }
            KeyboardWatch watch;
            xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
            // A key that answers may take the prompt's window, and its release with it.
            if (!waitUntil([&] { return through() || watch.releases > 0; }))
                return false;
            if (through())
                return true;
            if (handedOver.activated.isEmpty())
                return false;
        }
        return false;
    }

    // Moves the keyboard onto the named control with Tab, as a user who reads the window does: once
    // the keyboard has been still, a Tab, and a look at where the ring went, until it is there.
    bool tabOnto(const char *control)
    {
        const auto there = [control] {
            const QWidget *focus = QApplication::focusWidget();
            return focus && focus->objectName() == QLatin1String(control) && FocusRing::shown() &&
                   FocusRing::shown()->target() == focus;
        };
        for (int tab = 0; tab < 6 && !there(); ++tab) {
            breathe(KeyGate::quietSeconds + 0.1);
            KeyboardWatch moved;
            xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            if (!waitUntil([&] { return moved.releases > 0; }))
                return false;
            breathe(KeyGate::lookSeconds + 0.1);
        }
        return there();
    }

    // Lets `seconds` pass: on the display's clock, in real time, as it stamps the keys and clicks
    // xdotool makes, and on the hub's alongside, as the app's own clock runs on a real desktop.
    void breathe(double seconds)
    {
        letDisplayTimePass(seconds);
        hub.advance(seconds);
    }

    // Shows the user's own window, where they type, and waits until it has the keyboard.
    static bool takesTheKeyboard(QWidget &notes)
    {
        notes.resize(600, 400);
        notes.show();
        notes.activateWindow();
        return waitUntil([&] { return QApplication::activeWindow() == &notes; });
    }

    // Words typed into the user's own window, a key every 0.3 s; true once each reached it.
    bool typeWords(QWidget &notes, const QList<const char *> &keys)
    {
        for (const char *key : keys) {
            KeyboardWatch typed;
            xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
            if (!waitUntil([&] { return typed.pressesTo(notes.windowHandle()) > 0; }))
                return false;
            breathe(0.3);
        }
        return true;
    }

    // Until the desktop has been still for `seconds` by its own idle time: a prompt coming up now
    // finds it quiet.
    bool desktopStill(double seconds = KeyGate::typingBeforeSeconds + 1)
    {
        return waitUntil([&] { return keyboard.secondsSinceInput().value_or(0) > seconds; }, 20000);
    }

    std::optional<SessionStatus> status() const
    {
        const std::optional<Session> &current = hub->sessions().currentSession();
        return current ? std::optional(current->status) : std::nullopt;
    }

    // Back to no session and no prompt.
    void putAway()
    {
        // The wake prompt goes once answered.
        if (hub->overlay().route() && hub->overlay().route()->type == OverlayRoute::Case::wake) {
            OverlayWindow *prompt = windows().keyWindow();
            if (auto *skip =
                    prompt ? prompt->findChild<QAbstractButton *>(QStringLiteral("skipButton")) : nullptr)
                skip->click();
        }
        if (hub->sessions().currentSession())
            hub->sessions().end(true);
        hub->setPendingEnd(std::nullopt);
        hub->syncOverlay();
    }

    // A key typed on the desktop, wherever the keyboard is; returns once the desktop reported it.
    void typeOnDesktop(const char *key)
    {
        const int before = reports.keys;
        xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
        ASSERT_TRUE(waitUntil([&] { return reports.keys > before; })) << key;
    }

    // Keys typed into the prompt that has the keyboard, a key every 0.3 s; true once each reached
    // it and none answered it.
    bool typeIntoPrompt(const QList<const char *> &keys)
    {
        const OverlayRoute route = *hub->overlay().route();
        OverlayWindow *promptWindow = windows().keyWindow();
        const QWindow *prompt = promptWindow ? promptWindow->windowHandle() : nullptr;
        // Both Qt and the X server have it active: Qt counts it active once its own request comes
        // back, which may be before the window manager has moved the keyboard there, and the window
        // the user typed into before may still be active as the prompt comes up.
        if (!prompt || !waitUntil([&] {
                return QApplication::activeWindow() == promptWindow && inputFocus() == prompt->winId();
            }))
            return false;
        for (const char *key : keys) {
            KeyboardWatch watch;
            xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
            if (!waitUntil([&] { return hub->overlay().route() != route || watch.releases > 0; }))
                return false;
            if (hub->overlay().route() != route || watch.pressesTo(prompt) != 1)
                return false;
            breathe(0.3);
        }
        return true;
    }

    // A screen locker holds the keyboard as the prompt comes up: the user types their password and
    // Return into it, the locker takes a moment over the password, lets go, and the user types on,
    // spaces among the keys, into what they take for their editor. Nothing answers the prompt;
    // once the keyboard has been still, a move onto it, a look and Return do.
    void unlockAndTypeOn(ScreenLocker &locker)
    {
        ASSERT_TRUE(hub->overlay().route());
        ASSERT_TRUE(window());
        ASSERT_TRUE(managed(window())) << "up and given the focus, under the grab";
        KeyGate *keys = gate();
        ASSERT_TRUE(keys);
        const std::optional<SessionStatus> before = status();
        const qsizetype recorded = hub->sessions().archive().sessions.size();
        KeyboardWatch watch;
        breathe(1.5);
        for (const char *key : {"s", "e", "c", "r", "e", "t", "Return"}) {
            typeOnDesktop(key);
            breathe(0.15);
        }
        EXPECT_FALSE(keys->isOpen()) << "the password is typing";
        EXPECT_EQ(watch.pressesTo(window()->windowHandle()), 0) << "the locker had the keys";
        breathe(1.2);
        const int returned = reports.returned;
        locker.unlock();
        ASSERT_TRUE(waitUntil([&] { return reports.returned > returned; })) << "the keyboard came back";
        EXPECT_TRUE(typeIntoPrompt({"space", "n", "space", "Return", "o", "space"})) << "answered nothing";
        EXPECT_EQ(status(), before);
        EXPECT_EQ(hub->sessions().archive().sessions.size(), recorded) << "nothing recorded";
        const OverlayRoute route = *hub->overlay().route();
        EXPECT_TRUE(pressOnPrompt("Return", [&] { return hub->overlay().route() != route; }))
            << "answered once the keyboard was still and the user moved onto it";
    }

    // Outlive the hub, whose overlay windows use them.
    DesktopWindowManager windowManager;
    X11KeyboardActivity keyboard;
    DesktopReports reports{keyboard};
    ViewsHub hub;
    FocusMode work, stretch;
};

} // namespace stillwick::test
