// The prompts on a real X server with a window manager (Xvfb and openbox): the window is
// full-screen, above the others and on every workspace, active, deaf to Escape and to the
// window manager's close, translucent only while a compositor holds its selection, every
// button reaches the real hub, keys typed on into another window as a prompt comes up answer
// nothing, nor do a screen locker's password and the keys typed after it, nor a typist's key after
// a breath; a prompt that saw typing answers after a move onto it, a click in its first moment
// goes nowhere, a later click aims the keys, and quitting waits until the prompt is answered.
#include "FakeLogind.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "PlannerSignIn.h"
#include "PromptsDesktopTestSupport.h"
#include "PromptsTestSupport.h"
#include "ScreenLocker.h"
#include "X11TestSupport.h"
#include "app/AppDelegate.h"
#include "planner/VerdaleDeepLink.h"
#include "platform/linux/DesktopWindowManager.h"
#include "platform/linux/LogindSleepWakeSource.h"
#include "platform/linux/X11KeyboardActivity.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "shell/FocusLinks.h"
#include "shell/OverlayPresenter.h"
#include "views/common/KeyGate.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/planner/FocusLinkQuestion.h"
#include "views/prompts/OverlayViews.h"
#include "views/prompts/OverlayWindow.h"
#include "views/prompts/PromptSurface.h"
#include "views/prompts/ScreenOverlayWindows.h"
#include "views/prompts/SessionEndPromptView.h"
#include "views/session/SessionChooserModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Counts the Escape presses and close requests that reach any window.
class Seen : public QObject {
public:
    int escapes = 0;
    int closes = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window()->objectName() != QStringLiteral("overlayWindow"))
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            ++escapes;
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

// One X screen split into two RandR monitors, LEFT and RIGHT, as a desktop spanning two displays
// does: Qt makes a screen of each. They go with the object, however the test ends: the tests
// after it have the one screen.
class TwoMonitors {
public:
    TwoMonitors()
    {
        const QRect whole = QGuiApplication::primaryScreen()->geometry();
        // Room for two side by side.
        if (whole.width() < 2 * 1024)
            return;
        const int half = whole.width() / 2;
        const auto monitor = [&](const char *name, int x, const char *output) {
            const QString geometry =
                QStringLiteral("%1/300x%2/200+%3+0").arg(half).arg(whole.height()).arg(x);
            return QProcess::execute(QStringLiteral("xrandr"),
                                     {QStringLiteral("--setmonitor"), QString::fromLatin1(name), geometry,
                                      QString::fromLatin1(output)}) == 0;
        };
        m_ready = monitor("LEFT", 0, "screen") && monitor("RIGHT", half, "none") && waitUntil([] {
                      return QGuiApplication::screens().size() == 2 && screen(QStringLiteral("LEFT")) &&
                             screen(QStringLiteral("RIGHT"));
                  });
    }
    ~TwoMonitors()
    {
        for (const char *name : {"LEFT", "RIGHT"})
            QProcess::execute(QStringLiteral("xrandr"),
                              {QStringLiteral("--delmonitor"), QString::fromLatin1(name)});
        EXPECT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 1; }));
    }
    TwoMonitors(const TwoMonitors &) = delete;
    TwoMonitors &operator=(const TwoMonitors &) = delete;

    // A screen for each monitor.
    bool ready() const { return m_ready; }
    static QScreen *screen(const QString &name)
    {
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen->name() == name)
                return screen;
        }
        return nullptr;
    }

private:
    bool m_ready = false;
};

} // namespace

TEST_F(OverlayDesktopTest, ThePromptIsFullScreenAboveOnEveryWorkspaceAndActive)
{
    hub->startSession(work);
    hub.advance(60);
    OverlayWindow *w = window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(managed(w)) << "full-screen, above and active";
    EXPECT_EQ(property(xcb_window_t(w->winId()), "_NET_WM_DESKTOP"), QList<uint32_t>{0xFFFFFFFF})
        << "on every workspace";
    EXPECT_TRUE(waitUntil([&] { return w->geometry() == QGuiApplication::primaryScreen()->geometry(); }));
    EXPECT_FALSE(w->surface()->isTranslucent()) << "no compositor runs";

    // Escape, meant for the prompt, and the window manager's close request leave it up.
    Seen seen;
    qApp->installEventFilter(&seen);
    EXPECT_TRUE(pressOnPrompt("Escape", [&] { return seen.escapes > 0; })) << "Escape reached it";
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = xcb_window_t(w->winId());
    close.type = atom("_NET_CLOSE_WINDOW");
    close.data.data32[1] = 2;
    xcb_send_event(connection(), 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&close));
    xcb_flush(connection());
    EXPECT_TRUE(waitUntil([&] { return seen.escapes > 0 && seen.closes > 0; })) << "both arrived";
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(windows().count(), 1);
    EXPECT_TRUE(hub->overlay().isPresenting());

    // Another application coming forward gives the front back to the prompt.
    hub.fakes.workspace.activate(QStringLiteral("org.example.Chat"), QStringLiteral("Chat"));
    EXPECT_TRUE(managed(w));
}

// A prompt that comes up on a still desktop has the keys at once on its default control, and once
// the keyboard has been still a moment, Return, the keypad's Enter and Space answer it from there.
TEST_F(OverlayDesktopTest, TheKeyboardAnswersAPromptFromItsDefaultControl)
{
    for (const PromptOpening &c : promptOpenings(work, stretch)) {
        for (const char *key : {"Return", "KP_Enter", "space"}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << key);
            ASSERT_TRUE(desktopStill());
            c.open(hub);
            ASSERT_TRUE(hub->overlay().route());
            const OverlayRoute route = *hub->overlay().route();
            ASSERT_TRUE(window());
            ASSERT_TRUE(managed(window()));
            ASSERT_TRUE(waitUntil([&] {
                const QWidget *focus = QApplication::focusWidget();
                return focus && focus->objectName() == QLatin1String(c.defaultControl);
            }));
            QUuid chosen;
            if (auto *prompt = dynamic_cast<SessionEndPromptView *>(window()->content()))
                chosen = prompt->chooser()->selected().id;
            ASSERT_TRUE(gate());
            EXPECT_NE(gate()->state(), KeyGate::State::heldBack) << "came up quiet";
            ASSERT_TRUE(pressOnPrompt(key, [&] { return hub->overlay().route() != route; })) << "answered";
            const std::optional<Session> &current = hub->sessions().currentSession();
            EXPECT_EQ(current ? std::optional(current->status) : std::nullopt, c.afterAnswer);
            if (!chosen.isNull() && current) {
                EXPECT_EQ(current->modeID, chosen);
            }
            // Back to no session and no prompt.
            if (hub->sessions().currentSession())
                hub->sessions().end(true);
            hub->setPendingEnd(std::nullopt);
            hub->syncOverlay();
            ASSERT_FALSE(hub->overlay().isPresenting());
        }
    }
}

// Notes typed into another window go on as the end prompt comes up and takes the keyboard: the
// keys that land on the prompt, spaces and Returns among them, answer nothing however long the
// typing goes on, and nothing starts. Once the keyboard has been still a moment, Return alone still
// answers nothing, and the hint says to press Tab; Tab, a look, then Return answer it.
TEST_F(OverlayDesktopTest, TypingCarriedOnAsThePromptComesUpAnswersNothing)
{
    QPlainTextEdit notes;
    notes.setObjectName(QStringLiteral("notes"));
    ASSERT_TRUE(takesTheKeyboard(notes)) << "the notes have the keys";
    KeyboardWatch keys;

    hub->startSession(work);
    hub.advance(59);
    const char *typing[] = {"n", "space", "Return", "KP_Enter", "o", "t", "space", "Return"};
    std::optional<qsizetype> recorded;
    QWindow *prompt = nullptr;
    // A key every 0.3 s, until the prompt has had ten of them: three seconds of typing there.
    for (int i = 0; (!prompt || keys.pressesTo(prompt) < 10) && i < 100; ++i) {
        breathe(0.3);
        if (!prompt && hub->overlay().isPresenting()) {
            ASSERT_TRUE(window());
            prompt = window()->windowHandle();
            recorded = hub->sessions().archive().sessions.size();
            keys.comeFirst();
        }
        const qsizetype before = keys.presses.size();
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QString::fromLatin1(typing[i % std::size(typing)])});
        ASSERT_TRUE(waitUntil([&] { return keys.presses.size() > before; })) << "the key arrived";
    }
    ASSERT_TRUE(prompt);
    EXPECT_GE(keys.pressesTo(prompt), 10);
    EXPECT_GT(keys.pressesTo(notes.windowHandle()), 0) << "typed into the notes first";
    EXPECT_FALSE(notes.toPlainText().isEmpty());
    ASSERT_TRUE(hub->overlay().route());
    EXPECT_EQ(hub->overlay().route()->type, OverlayRoute::Case::sessionEnded) << "the prompt is still up";
    EXPECT_FALSE(hub->sessions().currentSession()) << "nothing started";
    EXPECT_EQ(hub->sessions().archive().sessions.size(), recorded) << "nothing recorded";

    auto *endPrompt = dynamic_cast<SessionEndPromptView *>(window()->content());
    ASSERT_TRUE(endPrompt);
    const QUuid chosen = endPrompt->chooser()->selected().id;
    breathe(KeyGate::quietSeconds + 0.1);
    EXPECT_TRUE(typeIntoPrompt({"Return"})) << "Return after a breath, without a move";
    EXPECT_FALSE(hub->sessions().currentSession());
    EXPECT_TRUE(gate()->isHintShown()) << "the prompt says how to answer it";
    ASSERT_TRUE(pressOnPrompt("Return", [&] { return hub->sessions().currentSession().has_value(); }))
        << "answered";
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::running);
    EXPECT_EQ(hub->sessions().currentSession()->modeID, chosen) << "what the prompt's Start starts";
    hub->sessions().end(true);
    hub->setPendingEnd(std::nullopt);
    hub->syncOverlay();
}

// Every prompt comes up under a screen locker that took the keyboard before it: as a session
// ends, a break starts, or the machine wakes with a session paused or none.
TEST_F(OverlayDesktopTest, APromptUnderAScreenLockerIsAnsweredByNothingTypedIntoTheLockerOrAfter)
{
    for (const PromptOpening &c : promptOpenings(work, stretch)) {
        SCOPED_TRACE(c.what);
        ScreenLocker locker;
        ASSERT_TRUE(locker.lock());
        c.open(hub);
        unlockAndTypeOn(locker);
        putAway();
    }
}

// The same through logind's sleep and wake, the locker taking the keyboard as the machine sleeps.
TEST_F(OverlayDesktopTest, TheWakePromptUnderAScreenLockerAfterLogindsSleepAndWake)
{
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected())
        << "run through tests/support/run-with-fake-logind";
    LogindSleepWakeSource logind;
    hub.sleepWake = &logind;
    hub.relaunch();
    hub->modes().setModes({work, stretch});
    installOverlayViews(*hub, windowManager);
    hub->startSession(work);
    hub.advance(20);
    ScreenLocker locker;
    ASSERT_TRUE(locker.lock());
    emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return status() == SessionStatus::paused; })) << "paused for the sleep";
    emitPrepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return hub->overlay().isPresenting(); })) << "the wake prompt";
    ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::wake);
    unlockAndTypeOn(locker);
    EXPECT_EQ(status(), SessionStatus::running) << "resumed by the Return that answered";
    putAway();
    hub.sleepWake = nullptr;
    hub.relaunch();
}

// A typist who stops for a breath as the prompt comes up, then types on: whether the key after the
// breath is a letter, the Space between two words or the Return that ends a line, it is typing, and
// answers nothing, nor do the keys after it. Neither a break nobody chose nor a resume of the
// session the sleep paused.
TEST_F(OverlayDesktopTest, ATypistWhoPausesForABreathThenTypesOnAnswersNothing)
{
    QList<PromptOpening> openings;
    for (const PromptOpening &c : promptOpenings(work, stretch)) {
        if (QLatin1String(c.what) == QLatin1String("session end") ||
            QLatin1String(c.what) == QLatin1String("wake, a session paused"))
            openings.append(c);
    }
    ASSERT_EQ(openings.size(), 2);
    for (const PromptOpening &c : openings) {
        for (const double breath : {1.2, 1.5, 1.8}) {
            for (const char *first : {"a", "space", "Return"}) {
                SCOPED_TRACE(::testing::Message() << c.what << ", " << breath << " s, then " << first);
                QPlainTextEdit notes;
                ASSERT_TRUE(takesTheKeyboard(notes));
                KeyboardWatch typed;
                for (const char *key : {"w", "o", "r", "d"}) {
                    const qsizetype before = typed.presses.size();
                    xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
                    ASSERT_TRUE(waitUntil([&] { return typed.presses.size() > before; })) << key;
                    breathe(0.3);
                }
                c.open(hub);
                ASSERT_TRUE(hub->overlay().isPresenting());
                ASSERT_TRUE(managed(window()));
                const std::optional<SessionStatus> before = status();
                const qsizetype recorded = hub->sessions().archive().sessions.size();
                breathe(breath);
                EXPECT_TRUE(typeIntoPrompt({first, "n", "space", "Return"})) << "answered nothing";
                EXPECT_EQ(status(), before) << "nothing started or resumed";
                EXPECT_EQ(hub->sessions().archive().sessions.size(), recorded);
                putAway();
            }
        }
    }
}

TEST_F(OverlayDesktopTest, AWindowIsTranslucentWhileACompositorHoldsItsSelection)
{
    // Our own stand-in for a compositor: an owner for the screen's _NET_WM_CM_S0.
    const xcb_window_t owner = xcb_generate_id(connection());
    xcb_create_window(connection(), XCB_COPY_FROM_PARENT, owner, root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection(), owner, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(connection());
    EXPECT_TRUE(windowManager.isCompositing());

    hub->startSession(stretch);
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->surface()->isTranslucent());
    EXPECT_TRUE(window()->testAttribute(Qt::WA_TranslucentBackground));

    xcb_destroy_window(connection(), owner);
    xcb_flush(connection());
    EXPECT_FALSE(windowManager.isCompositing()) << "decided each time";
    hub->sessions().pause(PauseReason::user);
    hub->sessions().end(true);
}

TEST_F(OverlayDesktopTest, TheBreakOverlaysResumeAndSkipReachTheHub)
{
    hub->startSession(stretch);
    ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::breakRunning);
    hub->sessions().pause(PauseReason::user);
    OverlayWindow *w = window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(managed(w));

    click(w, "resumeButton");
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::running);
    EXPECT_FALSE(find<QAbstractButton>(w, "resumeButton")->isVisible()) << "no Resume while running";

    const QPointer<OverlayWindow> breakWindow = w;
    click(w, "skipBreakButton");
    EXPECT_FALSE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().archive().sessions.last().status, SessionStatus::cancelled);
    ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::sessionEnded) << "the end prompt follows";
    ASSERT_TRUE(window());
    EXPECT_EQ(window()->content()->objectName(), QStringLiteral("sessionEndPrompt"));
    EXPECT_TRUE(!breakWindow || !breakWindow->isVisible()) << "the break's window went";
}

TEST_F(OverlayDesktopTest, TheEndPromptsChoicesReachTheHub)
{
    CycleSettings loop = hub->preferences().cycle();
    loop.isEnabled = true;
    loop.shortBreakMinutes = 5;
    loop.breakModeID = stretch.id;
    loop.focusModeID = work.id;
    hub->preferences().setCycle(loop);

    // Not now, then Start now.
    hub->startSession(work);
    hub.advance(60);
    OverlayWindow *w = window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(find<QWidget>(w, "startsInLabel")->isVisible());
    click(w, "notNowButton");
    EXPECT_FALSE(hub->autoStartDeadline());
    EXPECT_FALSE(find<QWidget>(w, "startsInLabel")->isVisible());
    EXPECT_FALSE(find<QWidget>(w, "notNowButton")->isVisible());
    click(w, "startNowButton");
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->modeID, stretch.id);
    EXPECT_EQ(hub->overlay().route()->type, OverlayRoute::Case::breakRunning) << "the break overlay follows";
    hub->skipBreak();

    // The chooser's Start.
    ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::sessionEnded);
    w = window();
    click(w, "startButton");
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->modeID, work.id) << "the loop's focus mode is suggested";
    hub.advance(60);

    // Stop for now.
    w = window();
    ASSERT_TRUE(w);
    click(w, "stopForNowButton");
    EXPECT_FALSE(hub->pendingEnd());
    EXPECT_TRUE(hub->cycle().isStopped());
    EXPECT_FALSE(hub->overlay().isPresenting());
    hub.advance(60);
    EXPECT_FALSE(hub->sessions().currentSession());
}

TEST_F(OverlayDesktopTest, TheWakePromptsAnswersReachTheHub)
{
    struct Case {
        const char *button;
        std::optional<SessionStatus> after;
    };
    for (const Case c :
         {Case{"resumeButton", SessionStatus::running}, Case{"endItButton", std::nullopt},
          Case{"skipButton", SessionStatus::paused}, Case{"startButton", SessionStatus::running}}) {
        if (hub->sessions().currentSession())
            hub->sessions().end(true);
        hub->startSession(work);
        hub.advance(20);
        hub.fakes.sleepWake.sleep();
        hub.fakes.sleepWake.wake();
        ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::wake) << c.button;
        OverlayWindow *w = window();
        ASSERT_TRUE(w);
        click(w, c.button);
        EXPECT_FALSE(hub->pendingWake()) << c.button;
        const std::optional<Session> &current = hub->sessions().currentSession();
        EXPECT_EQ(current ? std::optional(current->status) : std::nullopt, c.after) << c.button;
        EXPECT_FALSE(hub->overlay().isPresenting()) << c.button;
    }
}

// One X screen split into two RandR monitors, as a desktop spanning two displays does: Qt makes
// a screen of each, and the overlay a window on each. The keyboard goes to the prompt on the
// monitor with the pointer, also once the answer brings the next prompt up.
TEST_F(OverlayDesktopTest, OnTwoMonitorsTheKeyboardIsOnThePromptUnderThePointer)
{
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ready());

    // The window with the keyboard, where the window manager and the app agree on it, once every
    // window is up and the window manager has dealt with each request to activate one: on its way
    // to another window the keyboard may stop on the pointer's prompt for a moment.
    const auto keysAreOn = [&](QScreen *screen, const char *control) {
        const QList<OverlayWindow *> &all = windows().windows();
        if (!waitUntil([&] {
                return std::all_of(all.begin(), all.end(),
                                   [](OverlayWindow *w) { return w->windowHandle()->isExposed(); });
            }) ||
            !windowManagerCaughtUp(all.constFirst()))
            return false;
        return waitUntil([&] {
            const QWidget *focus = QApplication::focusWidget();
            return focus && focus->objectName() == QLatin1String(control) &&
                   focus->window()->screen() == screen &&
                   property(root(), "_NET_ACTIVE_WINDOW") ==
                       QList<uint32_t>{uint32_t(focus->window()->winId())};
        });
    };
    for (const QString &side : {QStringLiteral("LEFT"), QStringLiteral("RIGHT")}) {
        SCOPED_TRACE(side.toStdString());
        QScreen *pointer = TwoMonitors::screen(side);
        ASSERT_TRUE(pointer);
        QCursor::setPos(pointer->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::screenAt(QCursor::pos()) == pointer; }));

        hub->startSession(work);
        KeyboardWatch watch;
        hub.advance(60);
        ASSERT_EQ(windows().count(), 2);
        EXPECT_TRUE(keysAreOn(pointer, "startButton")) << "the end prompt";
        // The windows of the prompts before may still take them on their way out.
        for (OverlayWindow *other : windows().windows()) {
            if (other != QApplication::activeWindow()) {
                EXPECT_FALSE(watch.activated.contains(QPointer<QWidget>(other)))
                    << "only the prompt under the pointer took the keys";
            }
        }
        ASSERT_TRUE(pressOnPrompt("Return", [&] {
            return hub->overlay().route() && hub->overlay().route()->type == OverlayRoute::Case::breakRunning;
        }));
        ASSERT_EQ(windows().count(), 2);
        EXPECT_TRUE(keysAreOn(pointer, "skipBreakButton")) << "the break that Return started";

        hub->sessions().end(true);
        hub->setPendingEnd(std::nullopt);
        hub->syncOverlay();
    }
}

// A click on a prompt aims the keys at it, also on the other monitor, whose prompt the click
// gives the keyboard: Return half a second later answers, though keys were typed just before.
TEST_F(OverlayDesktopTest, AClickOnAPromptAimsTheKeysAtIt)
{
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ready());
    QScreen *left = TwoMonitors::screen(QStringLiteral("LEFT"));
    QCursor::setPos(left->geometry().center());
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::screenAt(QCursor::pos()) == left; }));
    hub->startSession(work);
    hub.advance(60);
    ASSERT_EQ(windows().count(), 2);
    OverlayWindow *keyed = windows().keyWindow();
    ASSERT_TRUE(keyed && keyed->screen() == left);
    OverlayWindow *other = windows().windows().value(keyed == windows().windows().value(0) ? 1 : 0);
    ASSERT_TRUE(waitUntil(
        [&] { return QApplication::activeWindow() == keyed && other->windowHandle()->isExposed(); }));
    ASSERT_TRUE(managed(keyed));
    EXPECT_TRUE(typeIntoPrompt({"space", "n"})) << "answered nothing";

    // On the other prompt's material, clear of its controls, once the prompts have been up a moment.
    breathe(KeyGate::firstMomentSeconds);
    const QPoint spot = other->geometry().topLeft() + QPoint(40, 40);
    xdotool({QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == other; }))
        << "the click gave it the keys";
    breathe(0.5);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return hub->sessions().currentSession().has_value(); })) << "answered";
    putAway();
}

// The user clicks into their own window every few seconds, and the end prompt comes up under the
// pointer just before a click: a click in the prompt's first moment was meant for what was there.
// It presses no button, and aims no keys, so the Space typed after it answers nothing. A click
// once the prompt has been up a while presses the button under it, or aims the keys on bare
// material, and the Space after it answers from Start.
TEST_F(OverlayDesktopTest, AClickAsAPromptComesUpIsMeantForWhatWasThere)
{
    for (const double delay : {0.1, 1.5}) {
        for (const bool onButton : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << delay << " s, " << (onButton ? "on Start" : "on the material"));
            QPlainTextEdit notes;
            ASSERT_TRUE(takesTheKeyboard(notes));
            hub->startSession(work);
            hub.advance(60);
            ASSERT_TRUE(onView(window()));
            QWidget *start = find<QWidget>(window(), "startButton");
            ASSERT_TRUE(start);
            const QPoint spot = onButton ? start->mapToGlobal(start->rect().center())
                                         : window()->geometry().topLeft() + QPoint(40, 40);
            breathe(delay);
            KeyboardWatch watch;
            int pressed = 0;
            QObject::connect(qobject_cast<QAbstractButton *>(start), &QAbstractButton::pressed, start,
                             [&] { ++pressed; });
            xdotool({QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(waitUntil([&] {
                return watch.mouseReleases > 0 || hub->sessions().currentSession();
            })) << "the click arrived";
            const bool counts = delay > KeyGate::firstMomentSeconds;
            if (onButton) {
                EXPECT_EQ(hub->sessions().currentSession().has_value(), counts) << "the click on Start";
            } else {
                EXPECT_FALSE(hub->sessions().currentSession());
                EXPECT_EQ(gate()->isAimed(), counts);
                xdotool({QStringLiteral("key"), QStringLiteral("space")});
                ASSERT_TRUE(
                    waitUntil([&] { return watch.releases > 0 || hub->sessions().currentSession(); }));
                EXPECT_EQ(hub->sessions().currentSession().has_value(), counts) << "the Space after it";
            }
            if (!counts) {
                EXPECT_EQ(pressed, 0) << "no button went down";
            }
            putAway();
        }
    }
}

// A focus link that comes during a break asks above the break's overlay, not under it: the window
// manager stacks the question over the prompt and gives it the keys.
TEST_F(OverlayDesktopTest, ALinksQuestionComesAboveThePrompt)
{
    leaveSignIn(hub.fakes);
    hub.relaunch();
    hub->modes().setModes({work, stretch});
    installOverlayViews(*hub, windowManager);
    MainWindowController mainWindows(*hub);
    hub->startSession(stretch);
    ASSERT_TRUE(window());
    ASSERT_TRUE(managed(window()));

    VerdaleDeepLink::Focus link;
    link.taskID = QStringLiteral("t1");
    hub->handle(VerdaleDeepLink::focus(link));
    QMessageBox *question = mainWindows.linkQuestion()->box();
    ASSERT_TRUE(question);
    const uint32_t questionID = uint32_t(question->winId());
    const uint32_t promptID = uint32_t(window()->winId());
    EXPECT_TRUE(waitUntil([&] {
        return property(root(), "_NET_ACTIVE_WINDOW") == QList<uint32_t>{questionID};
    })) << "the question has the keys";
    const QList<uint32_t> stacking = property(root(), "_NET_CLIENT_LIST_STACKING");
    ASSERT_TRUE(stacking.contains(promptID) && stacking.contains(questionID));
    EXPECT_GT(stacking.indexOf(questionID), stacking.indexOf(promptID)) << "above the prompt";
    QCoreApplication::processEvents();
    const QString pictures = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    QGuiApplication::primaryScreen()->grabWindow(0).save(pictures +
                                                         QStringLiteral("/link-question-over-break.png"));

    hub->skipBreak();
    EXPECT_FALSE(mainWindows.linkQuestion()->box()) << "gone with the break";
    hub->setPendingEnd(std::nullopt);
    hub->syncOverlay();
}

// Links that later launches hand over while a link's question is up (a second focus link; a burst
// of focus links, open links and bare launches), over the main window or over a break's prompt,
// leave the keys on the question: the window manager keeps it active, and once the keyboard has
// been still, Tab onto Open Link, a look, then Return or Escape answer it.
TEST_F(OverlayDesktopTest, LinksThatComeWhileALinksQuestionIsUpLeaveTheKeysOnIt)
{
    leaveSignIn(hub.fakes);
    hub.relaunch();
    hub->modes().setModes({work, stretch});
    installOverlayViews(*hub, windowManager);
    MainWindowController mainWindows(*hub);
    // As the app wires them: every link brings the main window forward.
    hub->onShowMainWindow = [&] { mainWindows.show(); };
    AppDelegate delegate(*hub, mainWindows);
    const auto focusLink = [](const char *task) {
        return QStringLiteral("stillwick://focus?v=1&taskId=%1&title=%1").arg(QLatin1String(task));
    };
    const QString openLink = QStringLiteral("stillwick://open");
    const struct {
        const char *what;
        bool overABreak;             // else over the main window, a focus session running
        QList<QStringList> launches; // each later launch's arguments, in turn
        QString key;                 // pressed once Tab moved onto Open Link and the user looked
        const char *opened;          // the task the session moves onto; null: the session is kept as it is
    } cases[] = {
        {"a second link", false, {{focusLink("t2")}}, QStringLiteral("Escape"), nullptr},
        {"a burst of links",
         false,
         {{focusLink("t3")}, {openLink}, {}, {focusLink("t4"), openLink}, {}, {focusLink("t5")}, {openLink}},
         QStringLiteral("Return"),
         "t5"},
        {"links over a break", true, {{focusLink("t2")}, {openLink}}, QStringLiteral("Escape"), nullptr},
    };
    // The user has the main window open.
    mainWindows.show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == mainWindows.window(); }));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hub->startSession(c.overABreak ? stretch : work, 25 * 60);
        const QUuid running = hub->sessions().currentSession()->id;
        if (c.overABreak) {
            ASSERT_TRUE(window());
            ASSERT_TRUE(managed(window()));
        }
        delegate.handleArguments({focusLink("t1")});
        const QPointer<QMessageBox> question = mainWindows.linkQuestion()->box();
        ASSERT_TRUE(question);
        const QList<uint32_t> questionID{uint32_t(question->winId())};
        ASSERT_TRUE(waitUntil([&] { return property(root(), "_NET_ACTIVE_WINDOW") == questionID; }));

        for (const QStringList &launch : c.launches)
            delegate.handleArguments(launch);
        ASSERT_EQ(mainWindows.linkQuestion()->box(), question.data()) << "one question, for the newest link";
        ASSERT_TRUE(windowManagerCaughtUp(question));
        EXPECT_EQ(property(root(), "_NET_ACTIVE_WINDOW"), questionID) << "the window manager keeps it active";
        // The focus events of the window manager's last moves may still be on their way to the app.
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == question.data(); }))
            << "the app has it active";
        EXPECT_EQ(property(root(), "_NET_ACTIVE_WINDOW"), questionID) << "and it stays so";
        QCoreApplication::processEvents();
        const QString pictures = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
        QDir().mkpath(pictures);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            pictures + QStringLiteral("/link-question-after-%1.png")
                           .arg(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-'))));

        ASSERT_TRUE(tabOnto("openLinkButton")) << "Tab moves to Open Link";
        breathe(KeyGate::lookSeconds + 0.1);
        xdotool({QStringLiteral("key"), c.key});
        ASSERT_TRUE(waitUntil([&] { return !question; })) << "answered";
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<SessionLink> link = hub->sessions().currentSession()->currentLink();
            return c.opened ? link && link->taskID == QLatin1String(c.opened) : !link;
        })) << "answered for the link it showed";
        EXPECT_EQ(hub->sessions().currentSession()->id, running);
        EXPECT_FALSE(hub->focusLinks().awaitingConfirmation());
    }
    hub->skipBreak();
    hub->setPendingEnd(std::nullopt);
    hub->syncOverlay();
}

// Last in this process: a granted quit asks the application to quit.
TEST_F(OverlayDesktopTest, QuitIsRefusedWhileAPromptIsUpAndAcceptedAfter)
{
    MainWindowController mainWindows(*hub);
    AppDelegate delegate(*hub, mainWindows);
    hub->startSession(work);
    hub.advance(60);
    OverlayWindow *w = window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(managed(w));
    EXPECT_FALSE(delegate.requestQuit());
    EXPECT_TRUE(w->isVisible()) << "still up after the refusal";

    click(w, "stopForNowButton");
    EXPECT_TRUE(delegate.shouldTerminate());
    EXPECT_TRUE(delegate.requestQuit());
}

// The X screen's height changes while the wake prompt is up (a display's mode set anew with
// RandR): the window manager and Qt give the prompt the new height, and it fits it each time as it
// did the last time the screen had that height, Skip at its foot in sight, with no scroll bar.
TEST_F(OverlayDesktopTest, TheWakePromptFitsItsScreenAgainAsItsHeightChanges)
{
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    const auto setHeight = [&](int height) {
        const QString name = QStringLiteral("%1x%2").arg(whole.width()).arg(height);
        QStringList timings{QStringLiteral("--newmode"), name, QStringLiteral("40")};
        for (const int size : {whole.width(), height}) {
            for (int step = 0; step < 4; ++step)
                timings.append(QString::number(size + step));
        }
        // Made once per server: a second time is refused, and that is fine.
        QProcess::execute(QStringLiteral("xrandr"), timings);
        QProcess::execute(QStringLiteral("xrandr"),
                          {QStringLiteral("--addmode"), QStringLiteral("screen"), name});
        return QProcess::execute(
            QStringLiteral("xrandr"),
            {QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--mode"), name});
    };
    // The tests after it have the whole screen back, however it ends.
    const auto screenBack = qScopeGuard([&] {
        (void)setHeight(whole.height());
        EXPECT_TRUE(waitUntil([&] { return QGuiApplication::primaryScreen()->geometry() == whole; }));
    });
    QList<FocusMode> modes{work, stretch};
    while (modes.size() < 6)
        modes.append(mode(QStringLiteral("Extra %1").arg(modes.size()), 20));
    hub->modes().setModes(modes);
    hub->startSession(work);
    hub.advance(20);
    hub.fakes.sleepWake.sleep();
    hub.fakes.sleepWake.wake();
    OverlayWindow *w = window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(managed(w));
    auto *scroll = find<QScrollArea>(w, "promptScroll");
    auto *skip = find<QWidget>(w, "skipButton");
    ASSERT_TRUE(scroll && skip);
    QMap<int, int> laidOut;
    for (const int height : {whole.height(), 600, whole.height(), 600}) {
        SCOPED_TRACE(::testing::Message() << "the screen " << height << " tall");
        ASSERT_EQ(setHeight(height), 0);
        ASSERT_TRUE(
            waitUntil([&] { return w->screen()->geometry().height() == height && w->height() == height; }));
        // And whatever laying out that brings.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
            << "scrolls by " << scroll->verticalScrollBar()->maximum();
        EXPECT_LE(skip->mapTo(w, QPoint(0, skip->height())).y(), height) << "Skip in sight";
        if (laidOut.contains(height)) {
            EXPECT_EQ(w->content()->height(), laidOut.value(height)) << "as it was at this height before";
        }
        laidOut.insert(height, w->content()->height());
    }
}
