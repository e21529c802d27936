// What input does to the end prompt and the wake prompt as they come up by themselves, on a real X
// server with a window manager (Xvfb and openbox): keys and clicks made with xdotool at the
// moments a user makes them, judged by the times the server stamped on them. A typist who breathes
// then presses what they press in their own window, a click as the prompt appears or once it has
// been read, a screen locker's password, the key that wakes a blank screen, a busy machine getting
// late to a click: only the user's deliberate answer acts, by keyboard or mouse, and Return acts
// where the ring is (on a length it chooses the length, and answers nothing). The same holds for
// a focus link's question, and the app's other windows under a prompt take no key. A window
// manager's key that moved the keys on while its grab held them (Alt+F4, Ctrl+Alt+Right) leaves
// no later prompt deaf.
#include "FocusEvents.h"
#include "HeldKeys.h"
#include "PlannerSignIn.h"
#include "PromptsDesktopTestSupport.h"
#include "ScreenLocker.h"
#include "StalledWindowManager.h"
#include "planner/VerdaleDeepLink.h"
#include "shell/FocusLinks.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/planner/FocusLinkQuestion.h"

#include <QMessageBox>
#include <QSpinBox>
#include <chrono>
#include <csignal>
#include <thread>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// What the user did before the prompt came up.
enum class Before {
    // Typing words into their own window until the prompt is up.
    typing,
    // Nothing for three seconds.
    quiet,
    // A screen locker held the keyboard: they typed their password and Return into it, and it let go.
    locker,
    // Away: the screen saver blanked the screen.
    blank,
    // Typing; the window manager, stalled, puts the prompt up a second after the app shows it, while
    // the app is busy for a second, and the user clicks on its default control 0.15 s after it is up.
    typingSlowWindowManager,
    // The main window had the keys, and the user closed it with openbox's Alt+F4 (to the tray); the
    // window manager moved the keys on while its grab held them. Then nothing for three seconds.
    closedByWindowManager,
    // The same with openbox's Ctrl+Alt+Right, which goes to the next desktop, an empty one.
    nextDesktopByWindowManager,
    // Closed with Alt+F4, then typing words into their own window until the prompt is up.
    closedByWindowManagerTyping,
    // On the next desktop with Ctrl+Alt+Right, then typing words there, where no window has the keys,
    // until the prompt is up.
    nextDesktopByWindowManagerTyping,
};

// One thing the user does once the prompt is on view.
struct Act {
    enum class Kind {
        // Seconds pass.
        wait,
        // Keys typed, `delayMs` apart ("Up Return").
        keys,
        // A click on bare background, or on the prompt's default control.
        clickBackground,
        clickDefault,
        // A click on the default control made at once, that the app gets to a second later.
        busyClick,
        // Whether the hint shows now.
        hintShows,
        hintHidden,
        // The ring is on the default control now.
        ringOnDefault,
        // Shift+Tab, `seconds` apart, until the ring is on a length.
        backTabToLength,
    };
    Kind kind;
    double seconds = 0;
    const char *keys = "";
    int delayMs = 0;
};

Act wait(double seconds)
{
    return {Act::Kind::wait, seconds};
}
Act keys(const char *typed, int delayMs = 12)
{
    return {Act::Kind::keys, 0, typed, delayMs};
}
Act act(Act::Kind kind)
{
    return {kind};
}
Act backTabToLength(double secondsApart)
{
    return {Act::Kind::backTabToLength, secondsApart};
}

// What the prompt did: nothing, answered from its default control or from the control after it,
// or chose the length the ring was on, and nothing more.
enum class Answer { nothing, byDefault, byNext, lengthChosen };

struct Example {
    const char *what;
    Before before;
    QList<Act> then;
    Answer answer;
};

// The prompt the examples run on, its default control and the control Tab takes the keys to from
// there.
struct Prompt {
    PromptOpening opening;
    const char *next;
};

class PromptInputTest : public OverlayDesktopTest {
protected:
    QList<Prompt> prompts()
    {
        QList<Prompt> chosen;
        for (const PromptOpening &c : promptOpenings(work, stretch)) {
            if (QLatin1String(c.what) == QLatin1String("session end"))
                chosen.append({c, "stopForNowButton"});
            else if (QLatin1String(c.what) == QLatin1String("wake, a session paused"))
                chosen.append({c, "endItButton"});
        }
        EXPECT_EQ(chosen.size(), 2);
        return chosen;
    }

    // Blanks the screen as the screen saver does, and waits until the app has heard it.
    bool blankScreen()
    {
        if (QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")}) != 0)
            return false;
        return waitUntil([&] { return keyboard.isScreenBlank(); });
    }

    void clickAt(const QPoint &spot)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // Lets the stalled window manager `wm` go on, and clicks at `spot` 0.15 s after it has put
    // `window` up, all while the app is busy for a second more.
    static void clickOnceMapped(qint64 wm, xcb_window_t window, QPoint spot)
    {
        std::thread user([=] {
            xcb_connection_t *own = xcb_connect(nullptr, nullptr);
            ::kill(pid_t(wm), SIGCONT);
            const auto viewable = [&] {
                std::unique_ptr<xcb_get_window_attributes_reply_t, Free> attributes(
                    xcb_get_window_attributes_reply(own, xcb_get_window_attributes(own, window), nullptr));
                return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            };
            for (int i = 0; i < 500 && !viewable(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            xcb_disconnect(own);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(spot.x()),
                               QString::number(spot.y()), QStringLiteral("click"), QStringLiteral("1")});
        });
        user.join();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    // The main window has the keys, and the user presses openbox's `binding` on it, as a person
    // does: the window manager acts while its grab holds the keyboard, and the keys go on to a window
    // of its own, which is nobody's.
    void windowManagerKey(MainWindowController &mainWindows, const char *binding)
    {
        mainWindows.show();
        MainWindow *main = mainWindows.window();
        ASSERT_TRUE(main);
        ASSERT_TRUE(
            waitUntil([&] { return QApplication::activeWindow() == main && inputFocus() == main->winId(); }));
        FocusEvents left(*main);
        ASSERT_TRUE(holdKeys(binding));
        ASSERT_TRUE(left.handled(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB)) << "the grab took the keys from it";
        ASSERT_TRUE(left.handled(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_WHILE_GRABBED)) << "moved on under the grab";
        ASSERT_TRUE(waitUntil([&] {
            return mainWindows.window() ? !QApplication::activeWindow() && inputFocus() != main->winId()
                                        : !QApplication::activeWindow();
        })) << "the keys left the app";
    }

    QPoint defaultSpot(const Prompt &p)
    {
        QWidget *control = find<QWidget>(window(), p.opening.defaultControl);
        return control ? control->mapToGlobal(control->rect().center()) : QPoint();
    }

    void run(const Prompt &p, const Example &e)
    {
        SCOPED_TRACE(::testing::Message() << p.opening.what << ": " << e.what);
        QPlainTextEdit notes;
        std::unique_ptr<ScreenLocker> locker;
        std::optional<MainWindowController> mainWindows;
        // Back on the first desktop, however the row ends.
        struct BackToFirstDesktop {
            ~BackToFirstDesktop()
            {
                if (moved)
                    QProcess::execute(QStringLiteral("xdotool"),
                                      {QStringLiteral("set_desktop"), QStringLiteral("0")});
            }
            bool moved = false;
        } desktop;
        switch (e.before) {
        case Before::quiet:
            ASSERT_TRUE(desktopStill(3));
            break;
        case Before::closedByWindowManager:
        case Before::closedByWindowManagerTyping:
            windowManagerKey(mainWindows.emplace(*hub), "alt+F4");
            if (HasFatalFailure())
                return;
            ASSERT_FALSE(mainWindows->window()) << "closed to the tray";
            if (e.before == Before::closedByWindowManager) {
                ASSERT_TRUE(desktopStill(3));
            } else {
                ASSERT_TRUE(takesTheKeyboard(notes));
                ASSERT_TRUE(typeWords(notes, {"w", "o", "r", "d", "s"}));
            }
            break;
        case Before::nextDesktopByWindowManager:
        case Before::nextDesktopByWindowManagerTyping:
            desktop.moved = true;
            windowManagerKey(mainWindows.emplace(*hub), "ctrl+alt+Right");
            if (HasFatalFailure())
                return;
            ASSERT_EQ(property(root(), "_NET_CURRENT_DESKTOP"), QList<uint32_t>{1}) << "on the next desktop";
            if (e.before == Before::nextDesktopByWindowManager) {
                ASSERT_TRUE(desktopStill(3));
            } else {
                // No prompt watches the keys yet: the display's idle time alone tells of them.
                for (const char *key : {"w", "o", "r", "d", "s"}) {
                    xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
                    breathe(0.3);
                }
            }
            break;
        case Before::typing:
        case Before::typingSlowWindowManager:
            ASSERT_TRUE(takesTheKeyboard(notes));
            ASSERT_TRUE(typeWords(notes, {"w", "o", "r", "d", "s"}));
            break;
        case Before::locker:
            locker = std::make_unique<ScreenLocker>();
            ASSERT_TRUE(locker->lock());
            break;
        case Before::blank:
            ASSERT_TRUE(desktopStill(3));
            ASSERT_TRUE(blankScreen()) << "the screen saver blanked the screen";
            break;
        }
        std::optional<StalledWindowManager> stalled;
        if (e.before == Before::typingSlowWindowManager) {
            ASSERT_TRUE(stalled.emplace().isStalled());
        }
        p.opening.open(hub);
        ASSERT_TRUE(hub->overlay().isPresenting());
        ASSERT_TRUE(window());
        const OverlayRoute route = *hub->overlay().route();
        const std::optional<SessionStatus> before = status();
        const qsizetype recorded = hub->sessions().archive().sessions.size();
        PromptAnswers answers(window()->content());
        if (stalled) {
            breathe(1);
            clickOnceMapped(stalled->pid(), xcb_window_t(window()->winId()), defaultSpot(p));
            stalled.reset();
            KeyboardWatch clicked;
            waitUntil([&] { return clicked.mouseReleases > 0 || hub->overlay().route() != route; });
            ASSERT_EQ(hub->overlay().route(), route) << "the click answered the prompt";
        }
        // The length the ring went to.
        QString length;
        if (e.before == Before::locker) {
            ASSERT_TRUE(managed(window())) << "up, under the grab";
            for (const char *key : {"s", "e", "c", "r", "e", "t", "Return"}) {
                typeOnDesktop(key);
                breathe(0.15);
            }
            breathe(1);
            const int returned = reports.returned;
            locker->unlock();
            ASSERT_TRUE(waitUntil([&] { return reports.returned > returned; })) << "the keyboard came back";
        } else if (e.before != Before::blank) {
            ASSERT_TRUE(onView(window()));
        } else {
            ASSERT_TRUE(managed(window()));
            EXPECT_TRUE(keyboard.isScreenBlank());
        }
        for (const Act &a : e.then) {
            switch (a.kind) {
            case Act::Kind::wait:
                breathe(a.seconds);
                break;
            case Act::Kind::keys: {
                QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"),
                                      QString::number(a.delayMs)};
                arguments += QString::fromLatin1(a.keys).split(u' ');
                KeyboardWatch typed;
                xdotool(arguments);
                // Each key's release, or the answer that took the prompt away.
                waitUntil([&] {
                    return typed.releases >= arguments.size() - 3 || hub->overlay().route() != route;
                });
                break;
            }
            case Act::Kind::clickBackground:
            case Act::Kind::clickDefault: {
                KeyboardWatch clicked;
                clickAt(a.kind == Act::Kind::clickDefault ? defaultSpot(p)
                                                          : window()->geometry().topLeft() + QPoint(40, 40));
                waitUntil([&] { return clicked.mouseReleases > 0 || hub->overlay().route() != route; });
                break;
            }
            case Act::Kind::busyClick: {
                const QPoint spot = defaultSpot(p);
                // Made by another process while the app is busy elsewhere for a second.
                QProcess::startDetached(QStringLiteral("xdotool"),
                                        {QStringLiteral("mousemove"), QString::number(spot.x()),
                                         QString::number(spot.y()), QStringLiteral("click"),
                                         QStringLiteral("1")});
                std::this_thread::sleep_for(std::chrono::seconds(1));
                // The app's own clock went on meanwhile.
                hub.advance(1);
                KeyboardWatch clicked;
                waitUntil([&] { return clicked.mouseReleases > 0 || hub->overlay().route() != route; });
                break;
            }
            case Act::Kind::hintShows:
            case Act::Kind::hintHidden: {
                const QWidget *hint =
                    window() ? window()->findChild<QWidget *>(QStringLiteral("keyHint")) : nullptr;
                EXPECT_EQ(hint && hint->isVisible(), a.kind == Act::Kind::hintShows) << "the hint";
                break;
            }
            case Act::Kind::ringOnDefault:
                ASSERT_TRUE(FocusRing::shown());
                EXPECT_EQ(FocusRing::shown()->target()->objectName(),
                          QLatin1String(p.opening.defaultControl));
                break;
            case Act::Kind::backTabToLength: {
                const auto ringOnLength = [] {
                    const FocusRing *ring = FocusRing::shown();
                    return ring && ring->target() &&
                           ring->target()->objectName().startsWith(QLatin1String("preset/"));
                };
                // Back from the default control past Skip, Start, the steps and the minutes.
                for (int key = 0; key < 8 && !ringOnLength(); ++key) {
                    if (key > 0)
                        breathe(a.seconds);
                    KeyboardWatch moved;
                    xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});
                    ASSERT_TRUE(waitUntil([&] { return moved.releases > 0; }));
                }
                ASSERT_TRUE(ringOnLength()) << "the ring on a length";
                length = FocusRing::shown()->target()->objectName();
                break;
            }
            }
        }
        // What an answer would have set off has had its moment.
        breathe(0.3);
        switch (e.answer) {
        case Answer::nothing:
            EXPECT_EQ(answers.pressed, QStringList()) << "nothing answered";
            EXPECT_EQ(hub->overlay().route(), route) << "the prompt is still up";
            EXPECT_EQ(status(), before);
            EXPECT_EQ(hub->sessions().archive().sessions.size(), recorded) << "nothing recorded";
            EXPECT_EQ(answers.choice(), answers.chosen) << "what it offers stays as it was";
            break;
        case Answer::byDefault:
            EXPECT_EQ(answers.pressed.value(0), QLatin1String(p.opening.defaultControl));
            break;
        case Answer::byNext:
            EXPECT_EQ(answers.pressed.value(0), QLatin1String(p.next));
            break;
        case Answer::lengthChosen: {
            EXPECT_EQ(answers.pressed, QStringList{length}) << "the length pressed, nothing else";
            EXPECT_EQ(hub->overlay().route(), route) << "the prompt is still up";
            EXPECT_EQ(status(), before) << "nothing starts, nothing resumes";
            EXPECT_EQ(hub->sessions().archive().sessions.size(), recorded) << "nothing recorded";
            ASSERT_EQ(windows().count(), 1) << "the prompt is still up";
            const auto *minutes = find<QSpinBox>(window(), "minutesStepper");
            ASSERT_TRUE(minutes);
            EXPECT_EQ(QStringLiteral("preset/") + QString::number(minutes->value()), length)
                << "the length chosen";
            break;
        }
        }
        if (mainWindows) {
            EXPECT_FALSE(keyboard.isKeyboardHeldElsewhere())
                << "the keyboard reads as held by another client";
            // Left so, it would hold every later row's prompt too: a grab ended on the prompt frees it.
            if (keyboard.isKeyboardHeldElsewhere() && hub->overlay().route() == route) {
                FocusEvents focus(*window());
                ScreenLocker grab;
                EXPECT_TRUE(grab.lock() && focus.handled(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB));
                grab.unlock();
                EXPECT_TRUE(waitUntil([&] { return !keyboard.isKeyboardHeldElsewhere(); })) << "freed";
            }
        }
        putAway();
    }
};

} // namespace

TEST_F(PromptInputTest, OnlyTheUsersDeliberateAnswerActs)
{
    using K = Act::Kind;
    const QList<Example> examples = {
        {"a breath of 1.5 s, then Space", Before::typing, {wait(1.5), keys("space")}, Answer::nothing},
        {"a breath, Up, 0.2 s, Return: the ring showed on the default control",
         Before::typing,
         {wait(1.5), keys("Up"), act(K::ringOnDefault), wait(0.2), keys("Return")},
         Answer::nothing},
        {"a breath, Tab, 0.2 s, Return",
         Before::typing,
         {wait(1.5), keys("Tab Return", 200)},
         Answer::nothing},
        {"a breath, Down, 0.2 s, Return",
         Before::typing,
         {wait(1.5), keys("Down Return", 200)},
         Answer::nothing},
        {"a breath, Left, 0.2 s, Space: the length chosen stays",
         Before::typing,
         {wait(1.5), keys("Left space", 200)},
         Answer::nothing},
        {"a breath, Down, Down, Return",
         Before::typing,
         {wait(1.5), keys("Down Down Return", 150)},
         Answer::nothing},
        {"a breath, Up, 0.8 s, Return: a programmer reading a recalled command",
         Before::typing,
         {wait(1.5), keys("Up"), wait(0.8), keys("Return")},
         Answer::nothing},
        {"a breath, Down, 0.7 s, Return: a writer opening a line",
         Before::typing,
         {wait(1.5), keys("Down"), wait(0.7), keys("Return")},
         Answer::nothing},
        {"a breath, Tab, 1.5 s, Return answers from the default control",
         Before::typing,
         {wait(1.5), keys("Tab"), wait(1.5), keys("Return")},
         Answer::byDefault},
        {"a breath, Tab, 1.5 s, Tab, 1.5 s, Return answers from the next control",
         Before::typing,
         {wait(1.5), keys("Tab"), wait(1.5), keys("Tab"), wait(1.5), keys("Return")},
         Answer::byNext},
        {"quiet, 1.5 s, Return answers from the default control",
         Before::quiet,
         {wait(1.5), keys("Return")},
         Answer::byDefault},
        {"quiet, a click on bare background at 0.3 s, 1 s, Space",
         Before::quiet,
         {wait(0.3), act(K::clickBackground), wait(1), keys("space")},
         Answer::nothing},
        {"quiet, 0.8 s, Return, 1.5 s, Return: the hint shows; 1.2 s, Tab, 1.5 s, Return answers",
         Before::quiet,
         {wait(0.8), keys("Return"), wait(1.5), keys("Return"), act(K::hintShows), wait(1.2), keys("Tab"),
          act(K::hintHidden), wait(1.5), keys("Return")},
         Answer::byDefault},
        {"a click on bare background at 0.3 s, Space",
         Before::typing,
         {wait(0.3), act(K::clickBackground), keys("space")},
         Answer::nothing},
        {"a click on the default control 0.15 s after it is on view, the machine busy",
         Before::typing,
         {wait(0.15), act(K::busyClick)},
         Answer::nothing},
        {"a click on the default control 0.15 s after it is on view, the machine busy as the window manager, "
         "a second late, puts it up",
         Before::typingSlowWindowManager,
         {},
         Answer::nothing},
        {"a click on bare background at 1.5 s, 0.3 s, Return answers",
         Before::typing,
         {wait(1.5), act(K::clickBackground), wait(0.3), keys("Return")},
         Answer::byDefault},
        {"the locker let go: a click on the default control 0.1 s after",
         Before::locker,
         {wait(0.1), act(K::clickDefault)},
         Answer::nothing},
        {"the locker let go: typing on, a breath, Space",
         Before::locker,
         {keys("n o", 300), wait(1.5), keys("space")},
         Answer::nothing},
        {"the locker let go: typing on, a breath, Return",
         Before::locker,
         {keys("n o", 300), wait(1.5), keys("Return")},
         Answer::nothing},
        {"the locker let go: typing on, a breath, Up, 0.2 s, Return",
         Before::locker,
         {keys("n o", 300), wait(1.5), keys("Up Return", 200)},
         Answer::nothing},
        {"the blank screen woken by Space, the user back after a while",
         Before::blank,
         {wait(3), keys("space"), wait(1.2)},
         Answer::nothing},
        {"the blank screen woken by Return",
         Before::blank,
         {wait(3), keys("Return"), wait(1.2)},
         Answer::nothing},
        {"the blank screen woken by a click",
         Before::blank,
         {wait(3), act(K::clickDefault), wait(1.2)},
         Answer::nothing},
        {"the blank screen woken by a lone Shift, 1.6 s, Return: the hint shows",
         Before::blank,
         {wait(3), keys("shift"), wait(1.6), keys("Return"), act(K::hintShows)},
         Answer::nothing},
        {"quiet, 1.5 s, Shift+Tab until the ring is on a length (1.5 s apart), 1.5 s, Return: the length "
         "is chosen, nothing starts, nothing resumes",
         Before::quiet,
         {wait(1.5), backTabToLength(1.5), wait(1.5), keys("Return")},
         Answer::lengthChosen},
        {"the main window closed with the window manager's Alt+F4, quiet, 1.5 s, Return answers from the "
         "default control",
         Before::closedByWindowManager,
         {wait(1.5), keys("Return")},
         Answer::byDefault},
        {"the window manager's Ctrl+Alt+Right to the next desktop, quiet, 1.5 s, Return answers from the "
         "default control",
         Before::nextDesktopByWindowManager,
         {wait(1.5), keys("Return")},
         Answer::byDefault},
        {"the main window closed with Alt+F4, typing on: a breath, Tab, 1.5 s, Return answers",
         Before::closedByWindowManagerTyping,
         {wait(1.5), keys("Tab"), wait(1.5), keys("Return")},
         Answer::byDefault},
        {"Ctrl+Alt+Right to the next desktop, typing on there: a click on the default control after the "
         "first moment answers",
         Before::nextDesktopByWindowManagerTyping,
         {wait(1.5), act(K::clickDefault)},
         Answer::byDefault},
    };
    for (const Prompt &p : prompts()) {
        for (const Example &e : examples)
            run(p, e);
    }
}

// A focus link's question comes up over the main window, which it brings forward, while the user
// types: a typist's move and Return a moment later answer nothing, nor move the running session
// onto the link's task; Tab, a look and Return answer from its default, which keeps the session.
TEST_F(PromptInputTest, ALinksQuestionAnswersOnlyAMoveALookAndAKey)
{
    leaveSignIn(hub.fakes);
    hub.relaunch();
    hub->modes().setModes({work, stretch});
    installOverlayViews(*hub, windowManager);
    MainWindowController mainWindows(*hub);
    const struct {
        const char *what;
        QStringList keys;  // typed 0.2 s apart after a breath of 1.5 s
        QStringList after; // typed `gap` seconds later, if any
        double gap;
        bool answers;
    } cases[] = {
        {"Tab, 0.2 s, Return", {QStringLiteral("Tab"), QStringLiteral("Return")}, {}, 0, false},
        {"Down, 0.2 s, Space", {QStringLiteral("Down"), QStringLiteral("space")}, {}, 0, false},
        {"Right, 0.2 s, Return", {QStringLiteral("Right"), QStringLiteral("Return")}, {}, 0, false},
        {"Up, 0.67 s, Down, Return",
         {QStringLiteral("Up")},
         {QStringLiteral("Down"), QStringLiteral("Return")},
         0.67,
         false},
        {"Tab, 1.5 s, Return", {QStringLiteral("Tab")}, {QStringLiteral("Return")}, 1.5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hub->startSession(work, 25 * 60);
        const QUuid running = hub->sessions().currentSession()->id;
        QPlainTextEdit notes;
        ASSERT_TRUE(takesTheKeyboard(notes));
        ASSERT_TRUE(typeWords(notes, {"w", "o", "r", "d"}));
        VerdaleDeepLink::Focus link;
        link.taskID = QStringLiteral("t1");
        hub->handle(VerdaleDeepLink::focus(link));
        const QPointer<QMessageBox> question = mainWindows.linkQuestion()->box();
        ASSERT_TRUE(question);
        ASSERT_TRUE(waitUntil(
            [&] { return QApplication::activeWindow() == question && inputFocus() == question->winId(); }));
        breathe(1.5);
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")} +
                c.keys);
        if (!c.after.isEmpty()) {
            breathe(c.gap);
            xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")} +
                    c.after);
        }
        breathe(0.5);
        EXPECT_EQ(!question, c.answers) << "answered";
        if (question) {
            EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                      QStringLiteral("keepSessionButton"))
                << "the keys stay on the default";
        }
        EXPECT_FALSE(hub->sessions().currentSession()->currentLink()) << "the session stays on no task";
        EXPECT_EQ(hub->sessions().currentSession()->id, running);
        if (question)
            question->reject();
        ASSERT_TRUE(waitUntil([&] { return !hub->focusLinks().awaitingConfirmation(); }));
        putAway();
    }
}

// A full-screen prompt is up, and another of the app's windows is activated under it (alt+Tab, a
// task bar): the prompt takes the keyboard back, and the keys typed meanwhile change nothing in
// the window the user cannot see.
TEST_F(PromptInputTest, TheAppsOtherWindowsUnderAPromptTakeNoKey)
{
    MainWindowController mainWindows(*hub);
    mainWindows.show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == mainWindows.window(); }));
    const MainWindowScreen::Screen page = mainWindows.window()->screen();
    hub->startSession(work);
    hub.advance(60);
    ASSERT_TRUE(onView(window()));
    xdotool({QStringLiteral("windowactivate"), QString::number(mainWindows.window()->winId())});
    KeyboardWatch typed;
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Down"),
             QStringLiteral("Tab"), QStringLiteral("Down")});
    ASSERT_TRUE(waitUntil([&] { return typed.releases >= 3; }));
    EXPECT_TRUE(waitUntil([&] {
        return QApplication::activeWindow() == window() && inputFocus() == window()->winId();
    })) << "the prompt has the keyboard back";
    EXPECT_EQ(mainWindows.window()->screen(), page) << "its page stays";
    putAway();
}

// The end prompt the app scheduled judges the seconds before it by the desktop's keys and clicks,
// watched from a moment before: the pointer moved or a video player's screen saver heartbeat (which
// the display's idle time counts) leave it quiet, and Return a still second after it came answers;
// a key typed just before it makes it wait for a move.
TEST_F(PromptInputTest, BeforeAScheduledPromptOnlyKeysAndClicksCount)
{
    const struct {
        const char *what;
        QStringList before; // a command run a second before the session ends
        bool answers;
    } cases[] = {
        {"the pointer moved",
         {QStringLiteral("xdotool"), QStringLiteral("mousemove"), QStringLiteral("300"),
          QStringLiteral("300")},
         true},
        {"a screen saver heartbeat",
         {QStringLiteral("xset"), QStringLiteral("s"), QStringLiteral("reset")},
         true},
        {"a key typed elsewhere",
         {QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("shift+a")},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(desktopStill(3));
        hub->startSession(work);
        // Three seconds before its end, on the app's clock and the display's alike.
        hub.advance(57);
        EXPECT_TRUE(keyboard.isWatched()) << "watched from a moment before";
        breathe(1.5);
        ASSERT_EQ(QProcess::execute(c.before.first(), c.before.mid(1)), 0);
        breathe(1.5);
        ASSERT_TRUE(hub->overlay().isPresenting()) << "the session ended";
        ASSERT_TRUE(onView(window()));
        PromptAnswers answers(window()->content());
        breathe(KeyGate::quietSeconds + 0.2);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        breathe(0.3);
        EXPECT_EQ(answers.pressed, c.answers ? QStringList{QStringLiteral("startButton")} : QStringList());
        putAway();
    }
}
