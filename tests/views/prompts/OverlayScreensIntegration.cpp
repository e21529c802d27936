// The overlay's windows on several screens, offscreen: the process starts with the two screens
// of tests/data/two-screens.json, and the offscreen platform's own configuration call takes a
// screen away or adds one while a prompt is up. The keyboard starts on the screen with the
// pointer, the prompts of all the screens offer one choice, every prompt fits a small laptop's
// screen, and a focus link's question comes above the prompts.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "LogCapture.h"
#include "OffscreenScreens.h"
#include "PromptsTestSupport.h"
#include "planner/VerdaleDeepLink.h"
#include "platform/fake/FakeWindowManager.h"
#include "sessions/CycleSettings.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "shell/FocusLinks.h"
#include "shell/OverlayPresenter.h"
#include "views/common/ElidedButton.h"
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/planner/FocusLinkQuestion.h"
#include "views/prompts/OverlayViews.h"
#include "views/prompts/OverlayWindow.h"
#include "views/prompts/PromptSurface.h"
#include "views/prompts/ScreenOverlayWindows.h"
#include "views/session/ModeCardButton.h"
#include "views/session/SessionChooserModel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>

using namespace stillwick;
using namespace stillwick::test;

namespace {

const QJsonObject left = offscreenScreen(QStringLiteral("LEFT"), 0, 1280, 800);
const QJsonObject right = offscreenScreen(QStringLiteral("RIGHT"), 1280, 1024, 768);
const QJsonObject third = offscreenScreen(QStringLiteral("THIRD"), 2304, 800, 600);

// The screens each window covers, by name, in window order.
QStringList covered(const QList<OverlayWindow *> &windows)
{
    QStringList names;
    for (OverlayWindow *window : windows) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->geometry(), window->screen()->geometry()) << window->screen()->name().toStdString();
        names.append(window->screen()->name());
    }
    return names;
}

// What a window's chooser shows: its chosen cards, Start's label and the length in its field.
QString shownChoice(OverlayWindow *window)
{
    QStringList chosen;
    for (const ModeCardButton *card : window->findChildren<ModeCardButton *>()) {
        if (card->isChecked())
            chosen.append(card->accessibleName());
    }
    const auto *start = window->findChild<ElidedButton *>(QStringLiteral("startButton"));
    const auto *minutes = window->findChild<QSpinBox *>(QStringLiteral("minutesStepper"));
    if (!start || !minutes)
        return QStringLiteral("no chooser");
    return chosen.join(QLatin1Char(',')) + QStringLiteral(" | ") + start->fullText() + QStringLiteral(" | ") +
           QString::number(minutes->value());
}

// What shownChoice() reads for a mode and a length.
QString choiceOf(const FocusMode &mode, int minutes)
{
    return mode.name + QStringLiteral(" | ") + SessionChooserModel::startLabel(mode.name, minutes) +
           QStringLiteral(" | ") + QString::number(minutes);
}

class OverlayScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        useFixedLook();
        setOffscreenScreens({left, right});
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "two screens from the configuration file";
    }
    void TearDown() override { setOffscreenScreens({left, right}); }

    FakeWindowManager windowManager;
};

} // namespace

TEST_F(OverlayScreens, OneWindowPerScreenCoveringItOnEveryWorkspaceTheFirstActivated)
{
    // The pointer on the first screen, wherever the tests before left it.
    QScreen *first = QGuiApplication::screens().constFirst();
    QCursor::setPos(first->geometry().center());
    ASSERT_EQ(QGuiApplication::screenAt(QCursor::pos()), first);
    for (const bool compositing : {false, true}) {
        windowManager = FakeWindowManager();
        windowManager.compositing = compositing;
        ScreenOverlayWindows windows(windowManager);
        int made = 0;
        windows.rebuild([&made] { return new QLabel(QStringLiteral("prompt %1").arg(++made)); });
        ASSERT_EQ(windows.count(), 2);
        EXPECT_EQ(covered(windows.windows()), (QStringList{QStringLiteral("LEFT"), QStringLiteral("RIGHT")}));
        QList<quintptr> ids;
        for (OverlayWindow *window : windows.windows()) {
            ids.append(window->winId());
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_TRUE(window->windowState().testFlag(Qt::WindowFullScreen));
            EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), compositing);
            EXPECT_EQ(window->surface()->isTranslucent(), compositing);
        }
        EXPECT_NE(windows.windows().at(0)->content(), windows.windows().at(1)->content())
            << "a view of its own";
        EXPECT_EQ(windowManager.everyWorkspace, ids);
        EXPECT_EQ(windowManager.activated, QList<quintptr>{ids.first()});

        windows.bringToFront();
        EXPECT_EQ(windowManager.activated, (QList<quintptr>{ids.first(), ids.first()}));
        windows.tearDown();
        EXPECT_EQ(windows.count(), 0);
    }
}

TEST_F(OverlayScreens, EscapeAndCloseLeaveTheWindowUp)
{
    ScreenOverlayWindows windows(windowManager);
    windows.rebuild([] { return new QLabel(QStringLiteral("prompt")); });
    OverlayWindow *window = windows.windows().first();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    QKeyEvent closeKey(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendEvent(window, &closeKey);
    EXPECT_FALSE(window->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(windows.count(), 2);
}

TEST_F(OverlayScreens, TheHubsPromptFollowsScreensThatComeAndGo)
{
    ViewsHub hub;
    installOverlayViews(*hub, windowManager);
    auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
    hub->startSession(mode(QStringLiteral("Work"), 1));
    hub.advance(60);
    ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::sessionEnded);
    ASSERT_EQ(windows.count(), 2);
    for (OverlayWindow *window : windows.windows())
        EXPECT_EQ(window->content()->objectName(), QStringLiteral("sessionEndPrompt"));

    setOffscreenScreens({left});
    EXPECT_TRUE(waitUntil([&] { return windows.count() == 1; }));
    EXPECT_EQ(covered(windows.windows()), QStringList{QStringLiteral("LEFT")});

    setOffscreenScreens({left, right, third});
    EXPECT_TRUE(waitUntil([&] { return windows.count() == 3; }));
    EXPECT_EQ(covered(windows.windows()),
              (QStringList{QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("THIRD")}));

    hub->setPendingEnd(std::nullopt);
    hub->syncOverlay();
    EXPECT_EQ(windows.count(), 0);
    setOffscreenScreens({left});
    QCoreApplication::processEvents();
    EXPECT_EQ(windows.count(), 0) << "no overlay, nothing rebuilt";
}

// A prompt that opens puts the keyboard on its default control in the window of the screen with
// the pointer, marked with the ring once its keys act, whether the keys or the mouse were used
// last; the other
// screen's prompt keeps the same control for when the user goes there.
TEST_F(OverlayScreens, AnOpeningPromptPutsTheKeyboardOnItsDefaultControlWhereThePointerIs)
{
    const FocusMode work = mode(QStringLiteral("Work"), 1);
    const FocusMode stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);
    for (const PromptOpening &c : promptOpenings(work, stretch)) {
        for (const QString &screenName : {QStringLiteral("LEFT"), QStringLiteral("RIGHT")}) {
            for (const bool keys : {true, false}) {
                SCOPED_TRACE(::testing::Message() << c.what << ", pointer on " << screenName.toStdString()
                                                  << (keys ? ", keys" : ", pointer"));
                ViewsHub hub;
                hub->modes().setModes({work, stretch});
                installOverlayViews(*hub, windowManager);
                auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
                QScreen *screen = nullptr;
                for (QScreen *s : QGuiApplication::screens())
                    screen = s->name() == screenName ? s : screen;
                ASSERT_TRUE(screen);
                QCursor::setPos(screen->geometry().center());
                ASSERT_EQ(QGuiApplication::screenAt(QCursor::pos()), screen) << "the pointer moves";
                keys ? useKeys() : usePointer();

                c.open(hub);
                ASSERT_TRUE(hub->overlay().route());
                ASSERT_EQ(windows.count(), 2);
                OverlayWindow *key = windows.keyWindow();
                ASSERT_TRUE(key);
                EXPECT_EQ(key->screen(), screen);
                EXPECT_EQ(windowManager.activated.value(0), quintptr(key->winId()));
                ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == key; }));
                QWidget *focus = QApplication::focusWidget();
                ASSERT_TRUE(focus);
                EXPECT_EQ(focus->objectName(), QLatin1String(c.defaultControl));
                EXPECT_EQ(focus->window(), key);
                for (OverlayWindow *window : windows.windows()) {
                    ASSERT_TRUE(window->focusWidget());
                    EXPECT_EQ(window->focusWidget()->objectName(), QLatin1String(c.defaultControl));
                }
                QCoreApplication::processEvents();
                EXPECT_FALSE(FocusRing::shown()) << "no ring while the keys are held back";
                hub.advance(KeyGate::quietSeconds);
                ASSERT_TRUE(FocusRing::shown()) << "the ring shows where the keys went, once they act";
                EXPECT_EQ(FocusRing::shown()->target(), focus);
                EXPECT_EQ(FocusRing::shown()->window(), key);
                hub->overlay().dismiss();
                windowManager = FakeWindowManager();
            }
        }
    }
    usePointer();
}

// The window, its surface and the page that scrolls are no Tab stops: Tab goes round the
// prompt's controls alone, and the ring never goes round the screen.
TEST_F(OverlayScreens, TabGoesRoundThePromptsControlsAndNeverRingsTheScreen)
{
    const FocusMode work = mode(QStringLiteral("Work"), 1);
    ViewsHub hub;
    hub->modes().setModes({work, mode(QStringLiteral("Reading"), 30)});
    installOverlayViews(*hub, windowManager);
    auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
    hub->startSession(work);
    hub.advance(60);
    ASSERT_EQ(windows.count(), 2);
    OverlayWindow *window = windows.keyWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    hub.advance(KeyGate::quietSeconds);
    useKeys();
    QStringList seen;
    for (int i = 0; i < 24; ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        seen << focus->objectName();
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea *>(focus)) << focus->objectName().toStdString();
        EXPECT_FALSE(focus == window || focus == window->surface() || focus == window->content())
            << focus->objectName().toStdString();
        QCoreApplication::processEvents();
        const FocusRing *ring = FocusRing::shown();
        ASSERT_TRUE(ring);
        EXPECT_LT(ring->width(), window->width() / 2) << focus->objectName().toStdString();
        EXPECT_LT(ring->height(), window->height() / 2) << focus->objectName().toStdString();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &tab);
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("startButton")));
    EXPECT_TRUE(seen.contains(QStringLiteral("stopForNowButton"))) << "all the way round";
    EXPECT_FALSE(seen.contains(QStringLiteral("promptScroll")));
    usePointer();
}

// A mode and a length chosen on one screen's prompt are what Start starts on any screen's, and
// every screen shows them.
TEST_F(OverlayScreens, ThePromptsOfAllTheScreensOfferOneChoice)
{
    const FocusMode work = mode(QStringLiteral("Work"), 1);
    const FocusMode reading = mode(QStringLiteral("Reading"), 30);
    const FocusMode stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);
    struct Case {
        const char *what;
        std::function<void(ViewsHub &)> open;
    };
    const Case cases[] = {
        {"session end",
         [&](ViewsHub &hub) {
             hub->startSession(work);
             hub.advance(60);
         }},
        {"wake",
         [&](ViewsHub &hub) {
             hub.fakes.sleepWake.sleep();
             hub.fakes.sleepWake.wake();
         }},
    };
    const QString readingCard = QStringLiteral("mode/") + uuidText(reading.id);
    for (const Case &c : cases) {
        for (const int chosenOn : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", chosen on screen " << chosenOn);
            ViewsHub hub;
            hub->modes().setModes({work, reading, stretch});
            installOverlayViews(*hub, windowManager);
            auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
            c.open(hub);
            ASSERT_EQ(windows.count(), 2);
            const auto find = [&](int screen, const QString &name) {
                return windows.windows().at(screen)->findChild<QAbstractButton *>(name);
            };
            ASSERT_TRUE(find(chosenOn, readingCard));
            // The card alone, which saves nothing: the choice itself redraws every screen.
            find(chosenOn, readingCard)->click();
            for (OverlayWindow *window : windows.windows())
                EXPECT_EQ(shownChoice(window), choiceOf(reading, 30))
                    << window->screen()->name().toStdString();
            find(chosenOn, QStringLiteral("plusFiveButton"))->click();
            for (OverlayWindow *window : windows.windows())
                EXPECT_EQ(shownChoice(window), choiceOf(reading, 35))
                    << window->screen()->name().toStdString();

            const int other = 1 - chosenOn;
            find(other, QStringLiteral("startButton"))->click();
            const std::optional<Session> &started = hub->sessions().currentSession();
            ASSERT_TRUE(started);
            EXPECT_EQ(started->modeID, reading.id);
            EXPECT_EQ(started->plannedDuration, 35 * 60);
            hub->overlay().dismiss();
            windowManager = FakeWindowManager();
        }
    }
}

// A choice made stays when a prompt's window comes on screen again or a screen comes while the
// prompts are up: every screen goes on showing it and Start starts it. A prompt brought up anew
// starts again from its suggestion.
TEST_F(OverlayScreens, AChoiceMadeStaysWhenAWindowIsShownAgainOrAScreenComes)
{
    const FocusMode work = mode(QStringLiteral("Work"), 1);
    const FocusMode reading = mode(QStringLiteral("Reading"), 30);
    const FocusMode stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);
    struct Case {
        const char *what;
        std::function<void(ViewsHub &)> open;
        QString suggested;
    };
    const Case cases[] = {
        {"session end",
         [&](ViewsHub &hub) {
             hub->startSession(work);
             hub.advance(60);
         },
         choiceOf(stretch, 5)},
        {"wake",
         [&](ViewsHub &hub) {
             hub.fakes.sleepWake.sleep();
             hub.fakes.sleepWake.wake();
         },
         choiceOf(work, 1)},
    };
    const QString readingCard = QStringLiteral("mode/") + uuidText(reading.id);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setOffscreenScreens({left, right});
        ViewsHub hub;
        hub->modes().setModes({work, reading, stretch});
        installOverlayViews(*hub, windowManager);
        auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
        const auto everyScreenShows = [&](const QString &choice) {
            for (OverlayWindow *window : windows.windows())
                EXPECT_EQ(shownChoice(window), choice) << window->screen()->name().toStdString();
        };
        c.open(hub);
        ASSERT_EQ(windows.count(), 2);
        everyScreenShows(c.suggested);
        auto *card = windows.windows().at(1)->findChild<QAbstractButton *>(readingCard);
        ASSERT_TRUE(card);
        card->click();
        windows.windows().at(1)->findChild<QAbstractButton *>(QStringLiteral("plusFiveButton"))->click();
        everyScreenShows(choiceOf(reading, 35));

        OverlayWindow *first = windows.windows().at(0);
        first->hide();
        first->show();
        {
            SCOPED_TRACE("a window shown again");
            everyScreenShows(choiceOf(reading, 35));
        }

        setOffscreenScreens({left, right, third});
        ASSERT_TRUE(waitUntil([&] { return windows.count() == 3; }));
        {
            SCOPED_TRACE("a screen plugged in");
            everyScreenShows(choiceOf(reading, 35));
        }
        windows.windows().at(2)->findChild<QAbstractButton *>(QStringLiteral("startButton"))->click();
        const std::optional<Session> &started = hub->sessions().currentSession();
        ASSERT_TRUE(started);
        EXPECT_EQ(started->modeID, reading.id);
        EXPECT_EQ(started->plannedDuration, 35 * 60);

        hub->sessions().end(true);
        hub->setPendingEnd(std::nullopt);
        hub->syncOverlay();
        ASSERT_FALSE(hub->overlay().isPresenting());
        c.open(hub);
        ASSERT_EQ(windows.count(), 3);
        SCOPED_TRACE("brought up anew");
        everyScreenShows(c.suggested);
        hub->overlay().dismiss();
        windowManager = FakeWindowManager();
    }
}

namespace {

// A prompt of each kind as it opens on the hub, with the controls that must be in sight, the one
// at its foot last.
struct FittedPrompt {
    const char *what;
    std::function<void(ViewsHub &)> open;
    QStringList answers;
};

QList<FittedPrompt> fittedPrompts()
{
    return {
        {"session end, the loop's next step counting down",
         [](ViewsHub &hub) {
             CycleSettings loop = hub->preferences().cycle();
             loop.isEnabled = true;
             hub->preferences().setCycle(loop);
             hub->startSession(hub->modes().modes().constFirst(), 60);
             hub.advance(60);
         },
         {QStringLiteral("startButton"), QStringLiteral("startNowButton"),
          QStringLiteral("stopForNowButton")}},
        {"wake, a session paused",
         [](ViewsHub &hub) {
             hub->startSession(hub->modes().modes().constFirst());
             hub.advance(20);
             hub.fakes.sleepWake.sleep();
             hub.fakes.sleepWake.wake();
         },
         {QStringLiteral("resumeButton"), QStringLiteral("endItButton"), QStringLiteral("startButton"),
          QStringLiteral("skipButton")}},
        {"wake, nothing paused",
         [](ViewsHub &hub) {
             hub.fakes.sleepWake.sleep();
             hub.fakes.sleepWake.wake();
         },
         {QStringLiteral("startButton"), QStringLiteral("skipButton")}},
        {"break, paused",
         [](ViewsHub &hub) {
             hub->startSession(hub->modes().restModes().constFirst());
             hub->sessions().pause(PauseReason::user);
         },
         {QStringLiteral("resumeButton"), QStringLiteral("skipBreakButton")}},
    };
}

// Every answer of the prompt inside its window, the window's own scroll bar away.
void expectAnswersInSight(OverlayWindow *window, const QStringList &answers)
{
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("promptScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
        << "scrolls by " << scroll->verticalScrollBar()->maximum();
    for (const QString &name : answers) {
        auto *answer = window->findChild<QWidget *>(name);
        ASSERT_TRUE(answer) << name.toStdString();
        ASSERT_TRUE(answer->isVisible()) << name.toStdString();
        const QRect onScreen(answer->mapTo(window, QPoint(0, 0)), answer->size());
        EXPECT_TRUE(window->rect().contains(onScreen)) << name.toStdString();
    }
}

// The everyday modes and three more: two rows of cards.
void addModesToSix(ViewsHub &hub)
{
    QList<FocusMode> modes = hub->modes().modes();
    while (modes.size() < 6)
        modes.append(mode(QStringLiteral("Extra %1").arg(modes.size()), 20));
    hub->modes().setModes(modes);
}

} // namespace

// On a 1024 x 600 screen, at one and at two device pixels to the pixel, every prompt shows its
// answers without a scroll bar, with the everyday modes and with six (two rows of cards), and the
// loop's next step; where there is room, the prompt keeps it.
TEST_F(OverlayScreens, EveryPromptFitsASmallScreenWithoutScrolling)
{
    struct Screen {
        int height;
        qreal pixelRatio;
    };
    ScopedOffscreenScreen screen(1024, 600);
    for (const FittedPrompt &c : fittedPrompts()) {
        for (const bool sixModes : {false, true}) {
            for (const Screen &size : {Screen{600, 1}, Screen{600, 2}, Screen{800, 1}}) {
                SCOPED_TRACE(::testing::Message()
                             << c.what << (sixModes ? ", six modes" : ", the everyday modes") << ", 1024 x "
                             << size.height << " at " << size.pixelRatio);
                screen.set(1024, size.height, size.pixelRatio);
                ViewsHub hub;
                ASSERT_GE(hub->modes().modes().size(), 3) << "the everyday modes";
                if (sixModes)
                    addModesToSix(hub);
                installOverlayViews(*hub, windowManager);
                auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
                c.open(hub);
                ASSERT_EQ(windows.count(), 1);
                OverlayWindow *window = windows.windows().first();
                ASSERT_EQ(window->screen()->devicePixelRatio(), size.pixelRatio);
                ASSERT_TRUE(waitUntil([&] { return window->height() == size.height; }));
                // As it opens, and drawn again a second later (the end prompt's countdown).
                for (const bool later : {false, true}) {
                    SCOPED_TRACE(later ? "a second later" : "as it opens");
                    if (later)
                        hub.advance(1);
                    QCoreApplication::processEvents();
                    expectAnswersInSight(window, c.answers);
                    if (auto *cards = window->findChild<QWidget *>(QStringLiteral("modePickerScroll"))) {
                        EXPECT_GE(cards->height(), ModeCardButton::cardHeight)
                            << "a whole row of cards to pick from";
                    }
                }
                // Where it fits as it is, as tall as the prompt made anywhere else.
                const std::unique_ptr<QWidget> roomy(makeOverlayContent(*hub->overlay().route(), *hub));
                if (roomy->sizeHint().height() <= size.height) {
                    EXPECT_EQ(window->content()->height(), roomy->sizeHint().height());
                }
                hub->overlay().dismiss();
            }
        }
    }
}

// A screen whose height changes while a prompt is up (a display's mode changed, a laptop docked):
// the prompt fits it again each time, its answers in sight without a scroll bar, laid out as it
// was the last time the screen had that height.
TEST_F(OverlayScreens, APromptFitsItsScreenAgainAsItsHeightChanges)
{
    for (const FittedPrompt &c : fittedPrompts()) {
        for (const bool sixModes : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << c.what << (sixModes ? ", six modes" : ", the everyday modes"));
            setOffscreenScreens({offscreenScreen(QStringLiteral("CHANGING"), 0, 1024, 800)});
            ViewsHub hub;
            if (sixModes)
                addModesToSix(hub);
            installOverlayViews(*hub, windowManager);
            auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
            c.open(hub);
            ASSERT_EQ(windows.count(), 1);
            OverlayWindow *window = windows.windows().first();
            // Each height as the prompt was laid out there: its height and its cards'.
            QMap<int, std::pair<int, int>> laidOut;
            for (const int height : {800, 600, 800, 600}) {
                SCOPED_TRACE(::testing::Message() << "1024 x " << height);
                setOffscreenScreens({offscreenScreen(QStringLiteral("CHANGING"), 0, 1024, height)});
                ASSERT_TRUE(waitUntil([&] { return window->height() == height; }));
                // And whatever laying out that brings.
                for (int pass = 0; pass < 4; ++pass)
                    QCoreApplication::processEvents();
                expectAnswersInSight(window, c.answers);
                auto *cards = window->findChild<QWidget *>(QStringLiteral("modePickerScroll"));
                const std::pair<int, int> now{window->content()->height(), cards ? cards->height() : 0};
                if (laidOut.contains(height)) {
                    EXPECT_EQ(now, laidOut.value(height)) << "as it was at this height before";
                }
                laidOut.insert(height, now);
            }
            hub->overlay().dismiss();
        }
    }
}

// A focus link that comes during a session asks before it replaces it, where the user is looking:
// above the prompt on the pointer's screen while prompts cover the screens, over the main window
// otherwise, moving as the prompts come and go, never left up where it was; with room for its
// title; gone with the session.
TEST_F(OverlayScreens, ALinksQuestionComesAboveThePromptsAndGoesWithItsSession)
{
    const FocusMode work = mode(QStringLiteral("Work"), 25);
    const FocusMode stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);
    VerdaleDeepLink::Focus link;
    link.taskID = QStringLiteral("t1");
    QScreen *right = QGuiApplication::screens().at(1);
    QCursor::setPos(right->geometry().center());

    ViewsHub hub(true);
    hub->modes().setModes({work, stretch});
    installOverlayViews(*hub, windowManager);
    auto &windows = dynamic_cast<ScreenOverlayWindows &>(hub->overlay().windows());
    MainWindowController controller(*hub);
    const auto question = [&] { return controller.linkQuestion()->box(); };
    // Every question on screen, the hub's and any other: one at most may be up.
    const auto questionsUp = [] {
        QList<QMessageBox *> up;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->objectName() == QStringLiteral("focusLinkQuestion") && box->isVisible())
                up.append(box);
        }
        return up;
    };
    // Exactly one question is up, the hub's, over `window`.
    const auto askedOnceOver = [&](QWidget *window) -> ::testing::AssertionResult {
        const QList<QMessageBox *> up = questionsUp();
        if (up.size() != 1)
            return ::testing::AssertionFailure() << up.size() << " questions up";
        if (up.first() != question())
            return ::testing::AssertionFailure() << "the question up is not the one the hub waits on";
        if (up.first()->parentWidget() != window)
            return ::testing::AssertionFailure() << "over another window";
        return ::testing::AssertionSuccess();
    };

    // A break overlay covers the screens when the link comes.
    hub->startSession(stretch);
    ASSERT_EQ(windows.count(), 2);
    {
        // Asked in a font given in pixels, as here and on some desktops, it measures its title
        // in that font without a word from Qt's fonts in the log.
        LogCapture log(LogCapture::everyCategory);
        hub->handle(VerdaleDeepLink::focus(link));
        EXPECT_EQ(log.problems().filter(QStringLiteral("QFont")), QStringList());
    }
    ASSERT_TRUE(question());
    EXPECT_TRUE(askedOnceOver(windows.keyWindow()));
    EXPECT_EQ(windows.keyWindow()->screen(), right);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == question(); })) << "it has the keys";
    // A window manager sets the title in its own font, bold and often larger than the app's,
    // beside an icon and up to four buttons.
    // The app's font here is given in pixels, as a desktop's may be.
    ASSERT_GT(question()->font().pixelSize(), 0);
    QFont titleFont = question()->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(qRound(QFontInfo(question()->font()).pixelSize() * 1.25));
    EXPECT_GE(question()->width(),
              QFontMetrics(titleFont).horizontalAdvance(question()->windowTitle()) + 5 * 28);

    hub->sessions().pause(PauseReason::user);
    EXPECT_TRUE(askedOnceOver(windows.keyWindow())) << "a paused break is still the session it asks about";
    hub->skipBreak();
    EXPECT_FALSE(question()) << "gone with the break";
    EXPECT_EQ(questionsUp().size(), 0);
    EXPECT_FALSE(hub->focusLinks().awaitingConfirmation());
    hub->setPendingEnd(std::nullopt);
    hub->syncOverlay();

    // Over the main window during a focus session; above the wake prompt that then covers it;
    // back over the main window once the prompt is answered.
    hub->startSession(work);
    ASSERT_FALSE(hub->overlay().isPresenting());
    hub->handle(VerdaleDeepLink::focus(link));
    ASSERT_TRUE(question());
    EXPECT_TRUE(askedOnceOver(controller.window()));
    hub.fakes.sleepWake.sleep();
    hub.fakes.sleepWake.wake();
    ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::wake);
    ASSERT_TRUE(question()) << "the paused session is still the one it asks about";
    EXPECT_TRUE(askedOnceOver(windows.keyWindow()));
    hub->handleWakeChoice(WakeChoice::resume());
    ASSERT_FALSE(hub->overlay().isPresenting());
    ASSERT_TRUE(question());
    EXPECT_TRUE(askedOnceOver(controller.window()));
    question()->findChild<QPushButton *>(QStringLiteral("keepSessionButton"))->click();
    EXPECT_FALSE(question());
    EXPECT_EQ(questionsUp().size(), 0);
    EXPECT_FALSE(hub->focusLinks().awaitingConfirmation());
}
