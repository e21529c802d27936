// The popover and the timer screen offscreen, over the real hub: their controls found by name
// and clicked, from the idle block through a running and paused session to its end, the strips
// under it, and today's planner tasks.
#include "FullFileSystem.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "blocking/DistractionMonitor.h"
#include "platform/Defaults.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "views/common/MainWindowScreen.h"
#include "views/common/TimerRingView.h"
#include "views/mainwindow/SessionBarView.h"
#include "views/mainwindow/TimerScreenView.h"
#include "views/tray/MenuBarContentView.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using Place = SessionPanelModel::Place;

namespace {

// Shared ground for the tests of both session panels: a hub with two modes and the loop on, and
// the one view under test with its model. popover() or timerScreen() has to run before a test
// looks anything up by name, since child(), button() and shown() search the current view. Tests
// then click a control and check two things, what the panel shows and what the hub holds. Time
// moves by hub.advance(), in seconds.
class PanelViewTest : public ::testing::Test {
protected:
    // Whether someone is signed in is settled when the hub is built, so a signed-in fixture passes
    // true here instead of changing it later.
    explicit PanelViewTest(bool signedIn = false) : hub(signedIn)
    {
        useFixedLook();
        work = mode(QStringLiteral("Deep work"), 50, ModeKind::focus, ModeTint::purple);
        work.symbolName = QStringLiteral("brain.head.profile");
        // Blocking a site is what makes the blocking strip appear in a running session of this
        // mode; the break mode is given no sites.
        work.blockedSites = {QStringLiteral("news.example.com")};
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest, ModeTint::green);
        // The focus mode goes first: tests that press startButton without choosing a mode count on
        // getting its 50 minutes.
        hub->modes().setModes({work, rest});
        // Read, changed and written back, so that switching the loop on leaves the other cycle
        // settings as they were. With it on, a running session shows the loop strip.
        CycleSettings loop = hub->preferences().cycle();
        loop.isEnabled = true;
        hub->preferences().setCycle(loop);
    }

    // Builds a fresh popover over the same hub and brings it to its settled height. The fixture
    // keeps ownership, so the returned pointer, and widgets found in it, last until the next
    // popover() or timerScreen().
    QWidget *popover()
    {
        // The view needs its model at construction, so the model is made first without a parent
        // and handed to the view below; from then on it is deleted with the view.
        model = new SessionPanelModel(Place::popover, *hub);
        // The callbacks count requests in place of opening a window or quitting, which lets a test
        // check that a click got through.
        model->onShowMainWindow = [this] { ++windowRequests; };
        model->onQuit = [this] { ++quits; };
        // The new view is complete before reset() deletes the old one, so when a test builds a
        // second panel, two models listen to the hub for a moment.
        view.reset(new MenuBarContentView(model));
        model->setParent(view.get());
        view->show();
        settle();
        return view.get();
    }

    // Builds the timer screen at a size the caller picks. Height is not fitted to the content here
    // as settle() does for the popover, because tests need windows that are too wide or too short
    // for it.
    QWidget *timerScreen(int width = 700, int height = 620)
    {
        model = new SessionPanelModel(Place::timerScreen, *hub);
        model->onShowMainWindow = [this] { ++windowRequests; };
        view.reset(new TimerScreenView(model));
        model->setParent(view.get());
        view->resize(width, height);
        view->show();
        // Several turns of the event loop, as a layout pass can post another one.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return view.get();
    }

    // The popover's height follows its content, as its window does: layouts that depend on the
    // first pass's sizes settle on the next.
    void settle()
    {
        // The width stays as it is and the height is asked for anew after each round of events, so
        // a label that wraps differently after the first pass still gets its room.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view->resize(view->width(), view->heightForWidth(view->width()));
        }
    }

    // Searches the whole tree under the view and gives null when no widget has both that name and
    // that type. Tests that call through the result directly rely on the widget being there.
    template <typename T = QWidget> T *child(const QString &name) { return view->findChild<T *>(name); }
    QPushButton *button(const QString &name) { return child<QPushButton>(name); }
    bool shown(const QString &name)
    {
        // Judged relative to the view, so a widget inside a hidden block counts as hidden. False
        // also covers a widget that was not built at all, so an EXPECT_FALSE on a mistyped name
        // would pass; pair it with a check that the same name can be shown.
        QWidget *widget = child(name);
        return widget && widget->isVisibleTo(view.get());
    }

    // Declared before the view on purpose of order: members are destroyed in reverse, so the view
    // and the model that refers to the hub go while the hub is still alive.
    ViewsHub hub;
    FocusMode work, rest;
    // Not an owner: it points at the current view's model and is replaced together with the view.
    SessionPanelModel *model = nullptr;
    std::unique_ptr<QWidget> view;
    int windowRequests = 0;
    int quits = 0;
};

// Walks one session through its whole life by clicks alone, checking after each that exactly the
// fitting controls show: Pause or Resume but not both, and the chooser again at the end.
TEST_F(PanelViewTest, ThePopoverStartsPausesResumesAndEndsASession)
{
    QWidget *popover = this->popover();
    EXPECT_EQ(popover->width(), 288);
    EXPECT_TRUE(shown(QStringLiteral("idleHeader")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("todayLine"))->text(), QStringLiteral("0 sessions today"));
    EXPECT_FALSE(shown(QStringLiteral("activeSession")));
    EXPECT_FALSE(shown(QStringLiteral("plannerQuickStart"))) << "signed out";
    savePicture(popover, QStringLiteral("popover-idle"));

    button(QStringLiteral("startButton"))->click();
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->plannedDuration, 50 * 60);
    // 600 of the 3000 planned seconds pass, which leaves 2400: the ring says 40:00 and the line
    // below it 10m of 50m.
    hub.advance(10 * 60);
    EXPECT_FALSE(shown(QStringLiteral("idleHeader")));
    EXPECT_FALSE(shown(QStringLiteral("sessionChooser")));
    EXPECT_TRUE(shown(QStringLiteral("activeSession")));
    EXPECT_EQ(child<TimerRingView>(QStringLiteral("timerRing"))->state().countdown, QStringLiteral("40:00"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("focusedLine"))->text(), QStringLiteral("10m of 50m focused"));
    EXPECT_TRUE(shown(QStringLiteral("pauseButton")));
    EXPECT_FALSE(shown(QStringLiteral("resumeButton")));
    EXPECT_TRUE(shown(QStringLiteral("blockingStrip")));
    EXPECT_TRUE(shown(QStringLiteral("cycleStrip")));
    EXPECT_FALSE(shown(QStringLiteral("linkStrip"))) << "signed out";
    EXPECT_FALSE(shown(QStringLiteral("distractionsLabel")));
    // The running block and its strips need a different height from the idle block, so the popover
    // is fitted again before its picture is taken.
    settle();
    savePicture(popover, QStringLiteral("popover-running"));

    button(QStringLiteral("pauseButton"))->click();
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::paused);
    EXPECT_TRUE(shown(QStringLiteral("resumeButton")));
    EXPECT_FALSE(shown(QStringLiteral("pauseButton")));
    EXPECT_FALSE(shown(QStringLiteral("blockingStrip"))) << "blocking only while running";
    EXPECT_EQ(child<TimerRingView>(QStringLiteral("timerRing"))->state().caption, QStringLiteral("Paused"));

    button(QStringLiteral("resumeButton"))->click();
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::running);
    // The label is absent until there is something to count, so one recorded distraction is enough
    // to bring it up.
    hub->sessions().recordDistraction(QStringLiteral("org.example.Chat"), QStringLiteral("Chat"));
    EXPECT_TRUE(shown(QStringLiteral("distractionsLabel")));

    // Ended by hand well before its 50 minutes are over, the session goes to the end of the
    // archive as cancelled, not as completed.
    button(QStringLiteral("endButton"))->click();
    EXPECT_FALSE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().archive().sessions.last().status, SessionStatus::cancelled);
    EXPECT_TRUE(shown(QStringLiteral("sessionChooser"))) << "back to the idle block";
}

// Resume is the prominent button in the paused session's tint with its symbol white on it,
// however its block was first drawn: a block built while idle styled nothing and took the idle
// tint for its own, so a Study session in the accent kept a plain button, and one that showed
// a break kept the break's green.
TEST_F(PanelViewTest, ResumeIsProminentInThePausedSessionsTint)
{
    const FocusMode study = mode(QStringLiteral("Study"), 25, ModeKind::focus, ModeTint::accent);
    hub->modes().setModes({study, rest});
    // Three histories for the same button: a block that has been idle until now, one that showed
    // the green break before the accent session, and one that went the other way round.
    const QList<QList<FocusMode>> runs = {{study}, {rest, study}, {study, rest}};
    for (const Place place : {Place::popover, Place::timerScreen}) {
        for (const QList<FocusMode> &run : runs) {
            SCOPED_TRACE(place == Place::popover ? "popover" : "timer screen");
            // A new panel for each run, so that nothing drawn in the run before can affect how the
            // button is styled; the check below confirms it starts idle.
            place == Place::popover ? popover() : timerScreen();
            ASSERT_FALSE(shown(QStringLiteral("activeSession")));
            for (const FocusMode &m : run) {
                SCOPED_TRACE(m.name.toStdString());
                // Started through the hub, which lets the run choose the mode without going
                // through the chooser.
                hub->startSession(m, m.defaultMinutes * 60);
                button(QStringLiteral("pauseButton"))->click();
                QPushButton *resume = button(QStringLiteral("resumeButton"));
                ASSERT_TRUE(shown(QStringLiteral("resumeButton")));
                const QImage picture = resume->grab().toImage();
                // Thresholds are shares of the button's area, so they hold at other sizes: a 100
                // by 30 button has 3000 pixels and needs more than 1500 near the tint and more
                // than 60 near white.
                const int area = picture.width() * picture.height();
                // The expected colour is worked out with the button's own palette, so the
                // comparison follows the look the button is really drawn in.
                const QColor fill = Theme::fill(Theme::role(m.tint), resume->palette());
                EXPECT_GT(pixelsNear(picture, fill, 12), area / 2) << "filled with the tint";
                EXPECT_GT(pixelsNear(picture, Qt::white, 24), area / 50) << "the label and its symbol";
                // The panel is kept for the next mode of the run; only the session ends, which is
                // what carries an earlier tint over if the block holds on to it.
                button(QStringLiteral("endButton"))->click();
                ASSERT_FALSE(hub->sessions().currentSession());
            }
        }
    }
}

// A new session's first frame is its own: the ring of a session started after an ended one rolled
// its digits in over the last ones of the ended session ("18:25") and sprang its arc down from
// where that one's stood. Taken from the screen with the animations' time standing still, and
// compared with a ring that never showed anything else.
TEST_F(PanelViewTest, ANewSessionsFirstFrameFollowingAnEndedOneIsItsOwn)
{
    // This test needs real animations, while the guard below switches them off again even when an
    // ASSERT leaves the test early.
    Motion::setEnabled(true);
    const auto motionOff = qScopeGuard([] { Motion::setEnabled(false); });
    ManualAnimationDriver driver;
    for (const Place place : {Place::popover, Place::timerScreen}) {
        SCOPED_TRACE(place == Place::popover ? "popover" : "timer screen");
        place == Place::popover ? popover() : timerScreen();
        hub->startSession(work, 50 * 60);
        // 1895 of 3000 seconds gone leaves 1105, which is 18:25: digits that differ from 50:00 in
        // every place, so leftovers would show.
        hub.advance(31 * 60 + 35);
        auto *ring = child<TimerRingView>(QStringLiteral("timerRing"));
        ASSERT_EQ(ring->state().countdown, QStringLiteral("18:25"));
        // Gives the running ring a second of animation time to come to rest on 18:25. The driver
        // is not advanced again after the new start, so the picture holds that session's first
        // frame.
        driver.advanceBy(1000);
        button(QStringLiteral("endButton"))->click();
        ASSERT_FALSE(hub->sessions().currentSession());

        button(QStringLiteral("startButton"))->click();
        ASSERT_TRUE(hub->sessions().currentSession());
        ASSERT_EQ(ring->state().countdown, QStringLiteral("50:00"));
        // Lets the pending paint reach the window before the screen is read.
        QCoreApplication::processEvents();
        // Read back from the screen because QWidget::grab() would paint the ring once more and
        // could hide what the first frame had really shown.
        const QImage window = view->screen()->grabWindow(view->winId()).toImage();
        // Cuts the ring out of the window. The rectangle is in logical pixels and the image in
        // device pixels, so the two agree at a scale of 1. The name hides the fixture's shown()
        // until the end of the loop body.
        const QImage shown = window.copy(QRect(ring->mapTo(view.get(), QPoint(0, 0)), ring->size()))
                                 .convertToFormat(QImage::Format_RGB32);

        // The reference ring stands on a plain widget that fills its own background, and is given
        // the very state the tested ring holds, so a difference can come only from the drawing.
        // Both pictures are brought to one format, since images in different formats do not
        // compare equal.
        QWidget alone;
        alone.setAutoFillBackground(true);
        TimerRingView fresh(&alone);
        fresh.setOverWindowBackground(true);
        fresh.render(ring->state());
        alone.resize(fresh.size());
        EXPECT_EQ(shown, alone.grab().toImage().convertToFormat(QImage::Format_RGB32));
        // Back to idle, so the next panel does not open on a session that is still running.
        button(QStringLiteral("endButton"))->click();
    }
}

// Settings that cannot be saved (their file turned into a link in a circle) are said in the
// same places, until a save goes through.
TEST_F(PanelViewTest, ThePopoverAndTheSessionBarSayWhileTheSettingsCannotBeSaved)
{
    this->popover();
    QWidget window;
    // The window owns the bar and deletes it at the end of the test. The bar lies outside the
    // fixture's view, so it is searched directly and its visibility is judged against its own
    // window.
    auto &bar = *new SessionBarView(*hub, &window);
    window.resize(700, 80);
    bar.resize(700, 80);
    window.show();
    const QString suite = hub->platform().defaults->filePath();
    // The file has to go first, as a link cannot be created over an existing name. A link to
    // itself has no end to follow, so opening it fails whatever the user's rights are.
    ASSERT_TRUE(QFile::remove(suite) && QFile::link(suite, suite));
    // A changed preference sets off a save, and the warning is expected straight after it, with no
    // time passing.
    hub->preferences().setSoundsEnabled(false);
    const QString warning =
        QStringLiteral("Couldn't save your settings \u2014 the settings file is a link that "
                       "cannot be followed. Stillwick keeps trying.");
    EXPECT_TRUE(shown(QStringLiteral("saveWarning")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("saveWarningText"))->text(), warning);
    EXPECT_TRUE(bar.isVisibleTo(&window));
    EXPECT_EQ(bar.findChild<QLabel *>(QStringLiteral("sessionBarSaveWarningText"))->text(), warning);

    ASSERT_TRUE(QFile::remove(suite));
    // Nothing is changed a second time: with the link gone, the retry alone has to write the
    // settings and clear the warning in both places.
    hub.advance(AppModel::settingsRetryInterval);
    EXPECT_FALSE(hub->settingsSaveError());
    EXPECT_FALSE(shown(QStringLiteral("saveWarning")));
    EXPECT_FALSE(bar.isVisibleTo(&window));
}

// A full disk under the history: the popover and the main window's session bar say so, with
// a session and without one, the timer screen leaves it to the bar, and all of it goes once a
// save has gone through.
TEST_F(PanelViewTest, ThePopoverAndTheSessionBarSayWhileTheHistoryCannotBeSaved)
{
    // Laid over the folder of the history store before the panels are built. Where such a file
    // system cannot be set up, the test is skipped with the reason instead of failing.
    FullFileSystem disk(QFileInfo(*hub->storeURL()).path(), 64);
    if (const std::optional<QString> &why = disk.unavailable())
        GTEST_SKIP() << why->toStdString();
    this->popover();
    QWidget window;
    auto &bar = *new SessionBarView(*hub, &window);
    window.resize(700, 80);
    bar.resize(700, 80);
    window.show();
    // The same rule as shown(), but for the bar in its own window: a missing part counts as
    // hidden.
    auto barShows = [&](const char *name) {
        const auto *widget = bar.findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisibleTo(&window);
    };
    EXPECT_FALSE(shown(QStringLiteral("saveWarning")));
    EXPECT_FALSE(bar.isVisibleTo(&window));

    // Filled only after the checks that no warning shows yet, so the warning below is known to
    // come from the save that the start sets off.
    disk.fill();
    button(QStringLiteral("startButton"))->click();
    ASSERT_TRUE(hub->sessions().lastSaveError());
    const QString warning =
        QStringLiteral("Couldn't save your history \u2014 no space left on device. Stillwick keeps trying.");
    EXPECT_TRUE(shown(QStringLiteral("saveWarning")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("saveWarningText"))->text(), warning);
    // The failed save does not stop the session: the panel and the bar show it running beside the
    // warning.
    EXPECT_TRUE(shown(QStringLiteral("activeSession")));
    EXPECT_TRUE(barShows("sessionBarSession"));
    EXPECT_TRUE(barShows("sessionBarSaveWarning"));
    EXPECT_EQ(bar.findChild<QLabel *>(QStringLiteral("sessionBarSaveWarningText"))->text(), warning);
    // A model without a view is enough here, because its state can be read directly.
    EXPECT_FALSE(SessionPanelModel(Place::timerScreen, *hub).state().saveWarning)
        << "in the main window the bar says it";
    settle();
    savePicture(view.get(), QStringLiteral("popover-save-failed"));

    // Ending the session leaves the error standing, so the bar now stays up for the warning alone,
    // without its session part.
    button(QStringLiteral("endButton"))->click();
    EXPECT_TRUE(shown(QStringLiteral("saveWarning")));
    EXPECT_TRUE(shown(QStringLiteral("sessionChooser")));
    EXPECT_TRUE(bar.isVisibleTo(&window)) << "the warning stays after the session";
    EXPECT_FALSE(barShows("sessionBarSession"));
    EXPECT_TRUE(barShows("sessionBarSaveWarning"));

    // Room first, then time: the retry that falls due during the advance must find space, and no
    // click or other change helps it along.
    disk.makeRoom();
    hub.advance(SessionManager::saveRetryInterval);
    EXPECT_FALSE(hub->sessions().lastSaveError());
    EXPECT_FALSE(shown(QStringLiteral("saveWarning")));
    EXPECT_FALSE(bar.isVisibleTo(&window));
}

// The pause is kept in two places, by the hub and by the distraction monitor, so resuming is
// checked in both. A leftover in the monitor would go unseen in the strip.
TEST_F(PanelViewTest, TheStripsPauseBlockingAndStopTheLoop)
{
    popover();
    hub->startSession(work, 50 * 60);
    button(QStringLiteral("pauseBlockingButton"))->click();
    EXPECT_TRUE(hub->blockingPausedUntil());
    EXPECT_FALSE(shown(QStringLiteral("pauseBlockingButton")));
    EXPECT_TRUE(shown(QStringLiteral("blockingPausedLabel")));
    EXPECT_EQ(child(QStringLiteral("blockingPausedLabel"))->accessibleName(),
              QStringLiteral("Blocking paused \u00b7 05:00"));
    button(QStringLiteral("resumeBlockingButton"))->click();
    EXPECT_FALSE(hub->blockingPausedUntil());
    EXPECT_FALSE(hub->distraction().blockingPausedUntil());
    EXPECT_TRUE(shown(QStringLiteral("pauseBlockingButton")));

    EXPECT_TRUE(shown(QStringLiteral("cycleStrip")));
    // Stopping is read from the coordinator as well as from the strip, which shows that the button
    // acts on the loop itself and does not merely hide its row.
    button(QStringLiteral("stopLoopButton"))->click();
    EXPECT_TRUE(hub->cycle().isStopped());
    EXPECT_FALSE(shown(QStringLiteral("cycleStrip")));
}

// Statistics and New mode go through the same callback, hence one request and then two; Quit has a
// callback of its own.
TEST_F(PanelViewTest, TheFooterOpensTheMainWindowAndQuits)
{
    popover();
    button(QStringLiteral("statsButton"))->click();
    EXPECT_EQ(windowRequests, 1);
    button(QStringLiteral("newModeButton"))->click();
    EXPECT_EQ(windowRequests, 2);
    button(QStringLiteral("quitButton"))->click();
    EXPECT_EQ(quits, 1);
}

// Covers both sides of the limit: at 1000 the column stops at 520, and at 500 it takes the
// window's width less an inset on either side, so an inset of 20 would give 460.
TEST_F(PanelViewTest, TheTimerScreenKeepsItsColumnAtMostFiveHundredTwentyWide)
{
    timerScreen(1000);
    EXPECT_EQ(child(QStringLiteral("timerScreenColumn"))->width(), 520);
    EXPECT_FALSE(shown(QStringLiteral("plannerBox")));
    savePicture(view.get(), QStringLiteral("timer-idle"));
    view->resize(500, 620);
    // The resize reaches the column through the layout, so events have to run before its width is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(child(QStringLiteral("timerScreenColumn"))->width(), 500 - 2 * TimerScreenView::inset);

    button(QStringLiteral("startButton"))->click();
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_TRUE(shown(QStringLiteral("stripsBox")));
    EXPECT_EQ(child<TimerRingView>(QStringLiteral("timerRing"))->width(), 210);
    button(QStringLiteral("pauseButton"))->click();
    EXPECT_TRUE(shown(QStringLiteral("resumeButton")));
    button(QStringLiteral("endButton"))->click();
    EXPECT_FALSE(hub->sessions().currentSession());
}

// The timer screen's strips sit in a box that goes when none of them shows: a paused session
// without the loop or a planner task blocks nothing, and left an empty frame under its buttons.
TEST_F(PanelViewTest, TheStripsBoxGoesWithItsLastStrip)
{
    // Undoes the fixture's loop. Signed out there is no link strip either, which leaves the
    // blocking strip as the last one the box can hold.
    CycleSettings loop = hub->preferences().cycle();
    loop.isEnabled = false;
    hub->preferences().setCycle(loop);
    timerScreen();
    button(QStringLiteral("startButton"))->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("blockingStrip")));
    EXPECT_TRUE(shown(QStringLiteral("stripsBox")));

    // Pausing takes the blocking strip away and with it the box; resuming must bring both back, so
    // the box may not stay hidden once it has gone.
    button(QStringLiteral("pauseButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(QStringLiteral("blockingStrip")));
    EXPECT_FALSE(shown(QStringLiteral("cycleStrip")));
    EXPECT_FALSE(shown(QStringLiteral("stripsBox")));

    button(QStringLiteral("resumeButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("blockingStrip")));
    EXPECT_TRUE(shown(QStringLiteral("stripsBox")));
}

// The box holds its strips at its leading edge, not centred under the buttons.
TEST_F(PanelViewTest, TheStripsBoxHoldsItsStripsAtTheLeadingEdge)
{
    timerScreen();
    // The first mode blocks a site and the loop is on, so the box holds both strips whose parts
    // are measured below.
    button(QStringLiteral("startButton"))->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("stripsBox")));
    ASSERT_TRUE(shown(QStringLiteral("nextStepLabel")));
    QWidget *box = child(QStringLiteral("stripsBox"));
    // Measured from the inside of the layout's margins, so the box's own padding is not taken for
    // a shift.
    const int leading = box->layout()->contentsRect().left();
    // The loop strip's rows stay centred on one another; the wider one starts at the edge.
    for (const char *name : {"blockingStrip", "pauseBlockingButton", "cycleStrip", "nextStepLabel"}) {
        // mapTo() needs the box to be an ancestor of the part, and puts nested rows into the box's
        // coordinates. One pixel of rounding is allowed.
        QWidget *part = child(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << name;
        EXPECT_NEAR(part->mapTo(box, QPoint(0, 0)).x(), leading, 1) << name;
    }
    savePicture(view.get(), QStringLiteral("timer-running"));
}

// A height of 200 is too little for the idle content, so the scroll bar has to appear. The cast
// holds because timerScreen() built the view.
TEST_F(PanelViewTest, AShortWindowScrollsTheTimerScreen)
{
    timerScreen(700, 200);
    EXPECT_TRUE(static_cast<TimerScreenView *>(view.get())->verticalScrollBar()->isVisible());
}

// The same fixture signed in, with five planner tasks for today. Five is one more than the timer
// screen lists and two more than the popover does, so both limits have something to leave out.
class SignedInPanelViewTest : public PanelViewTest {
protected:
    SignedInPanelViewTest() : PanelViewTest(true)
    {
        QList<VerdaleTask> tasks;
        for (int i = 1; i <= 5; ++i)
            tasks.append(task(QStringLiteral("t%1").arg(i), QStringLiteral("Task %1").arg(i), 2,
                              QStringLiteral("mon")));
        // One long title puts a row under strain in the saved pictures; the checks on titles use
        // the other tasks.
        tasks[0].title = QStringLiteral("Quarterly planning and budget review for the board");
        hub->setVerdaleTasks(tasks);
    }
};

// The click has to do two things at once: start a session and link it to the row's task, which the
// link strip then names.
TEST_F(SignedInPanelViewTest, ThePopoversQuickStartStartsATaskInOneClick)
{
    popover();
    EXPECT_TRUE(shown(QStringLiteral("plannerQuickStart")));
    EXPECT_NE(button(QStringLiteral("plannerRow/t3")), nullptr);
    EXPECT_EQ(button(QStringLiteral("plannerRow/t4")), nullptr) << "three at most";
    settle();
    savePicture(view.get(), QStringLiteral("popover-planner"));
    button(QStringLiteral("plannerRow/t2"))->click();
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->currentLink()->title, QStringLiteral("Task 2"));
    EXPECT_TRUE(shown(QStringLiteral("linkStrip")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("linkTitle"))->accessibleName(), QStringLiteral("Task 2"));
}

// Goes through the three ways out of a row: a chosen mode from the menu, the button's own action,
// and the entry that leads to the settings.
TEST_F(SignedInPanelViewTest, TheTimerScreensRowsStartInAnyModeOrOpenTheRouting)
{
    timerScreen();
    EXPECT_TRUE(shown(QStringLiteral("plannerBox")));
    auto *start = child<QToolButton>(QStringLiteral("plannerStart/t4"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(child(QStringLiteral("plannerRow/t5")), nullptr) << "four at most";
    savePicture(view.get(), QStringLiteral("timer-planner"));

    // Menu entries are named after the mode's id, so the lookup does not depend on the mode's name
    // or place in the menu.
    QAction *inBreak = start->menu()->findChild<QAction *>(QStringLiteral("startIn/") + uuidText(rest.id));
    ASSERT_NE(inBreak, nullptr);
    EXPECT_EQ(inBreak->text(), QStringLiteral("Break \u00b7 5m"));
    inBreak->trigger();
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->modeName, QStringLiteral("Break"));
    EXPECT_EQ(hub->sessions().currentSession()->currentLink()->taskID, QStringLiteral("t4"));
    hub->sessions().end(true);

    // The default action is what a click on the button itself triggers. Without a chosen mode the
    // task starts in Deep work.
    child<QToolButton>(QStringLiteral("plannerStart/t1"))->defaultAction()->trigger();
    EXPECT_EQ(hub->sessions().currentSession()->modeName, QStringLiteral("Deep work"));
    hub->sessions().end(true);

    // Fetched anew, since the variable still holds the button of t4 from before two sessions came
    // and went.
    start = child<QToolButton>(QStringLiteral("plannerStart/t1"));
    start->menu()->findChild<QAction *>(QStringLiteral("modesForVerdale"))->trigger();
    // The entry asks for the main window and also stores which screen it should open on, so both
    // have to be checked.
    EXPECT_EQ(windowRequests, 1);
    EXPECT_EQ(hub->platform().defaults->stringValue(QString::fromLatin1(MainWindowScreen::key)),
              QStringLiteral("settings"));
}

// The Start button's menu arrow reads against its own part of the button, in both looks: on
// its tint it was drawn faded in the same tint, and all but vanished.
TEST_F(SignedInPanelViewTest, TheStartMenusArrowStandsOutFromItsButton)
{
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted. Black
    // gives 0 and white 1, so the contrast below is 1.05 / 0.05 = 21 for that pair and 1 for two
    // equal colours.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](qreal v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor &a, const QColor &b) {
        const qreal la = luminance(a);
        const qreal lb = luminance(b);
        return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The look is set before the screen is built, so the new widgets are drawn in it from the
        // start.
        useFixedLook(dark);
        timerScreen();
        auto *start = child<QToolButton>(QStringLiteral("plannerStart/t1"));
        ASSERT_NE(start, nullptr);
        // On the window behind it, as it is seen: the button's own fill is translucent.
        const QImage picture =
            view->grab(QRect(start->mapTo(view.get(), QPoint(0, 0)), start->size())).toImage();
        // Where the arrow stands in the menu part, at the button's far end.
        const QRect part(picture.width() - 11, picture.height() / 4, 7, picture.height() / 2);
        QHash<QRgb, int> counts;
        // bottom() and right() belong to the rectangle, hence the inclusive ends. In a 60 by 24
        // picture the part covers x 49 to 55 and y 6 to 17.
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x)
                ++counts[picture.pixel(x, y)];
        }
        // The commonest colour in the part is taken as the ground. The starting value needs no
        // entry of its own, since value() gives 0 for a missing colour and the first one counted
        // beats it.
        QRgb ground = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > counts.value(ground))
                ground = it.key();
        }
        // Starts at the contrast of a colour with itself. The best colour counts, because smoothed
        // edge pixels lie between arrow and ground and would pull an average down.
        qreal best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = qMax(best, contrast(QColor(it.key()), QColor(ground)));
        EXPECT_GE(best, 3.0) << "the arrow against its ground";
        if (dark)
            savePicture(view.get(), QStringLiteral("timer-planner-dark"));
    }
    useFixedLook();
}

// First checks how the button is drawn, then moves the link from t3 to t4 to nothing with a minute
// between, and expects the time to stay with the task it was spent on.
TEST_F(SignedInPanelViewTest, TheLinkStripsMenuMovesTheSessionsTime)
{
    popover();
    hub->startSession(work, 50 * 60);
    auto *change = child<QToolButton>(QStringLiteral("changeLinkButton"));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("linkTitle"))->accessibleName(), QStringLiteral("Not linked"));
    {
        // The menu's arrow is drawn beside "Change", not over its last letter.
        const QImage picture = change->grab().toImage();
        // The corner pixel stands for the background, and a column counts as inked as soon as one
        // of its pixels differs from it.
        const QRgb background = picture.pixel(0, 0);
        const auto inked = [&](int x) {
            for (int y = 0; y < picture.height(); ++y) {
                if (picture.pixel(x, y) != background)
                    return true;
            }
            return false;
        };
        int first = 0;
        while (first < picture.width() && !inked(first))
            ++first;
        // The text starts at the first inked column and ends after its measured width: starting at
        // 4 and 44 wide, it leaves column 48 to be blank, with the arrow somewhere to the right of
        // it.
        const int textEnd = first + change->fontMetrics().horizontalAdvance(change->text());
        // Keeps the column below inside the picture; reading a pixel outside it is not valid.
        ASSERT_LT(textEnd, picture.width());
        EXPECT_FALSE(inked(textEnd)) << "the arrow touches the text";
        bool arrow = false;
        for (int x = textEnd; x < picture.width(); ++x)
            arrow = arrow || inked(x);
        EXPECT_TRUE(arrow);
    }
    change->menu()->findChild<QAction *>(QStringLiteral("link/task/t3"))->trigger();
    EXPECT_EQ(child<QLabel>(QStringLiteral("linkTitle"))->accessibleName(), QStringLiteral("Task 3"));
    hub.advance(60);
    change->menu()->findChild<QAction *>(QStringLiteral("link/task/t4"))->trigger();
    hub.advance(60);
    change->menu()->findChild<QAction *>(QStringLiteral("link/nothing"))->trigger();
    EXPECT_EQ(child<QLabel>(QStringLiteral("linkTitle"))->accessibleName(), QStringLiteral("Not linked"));
    const QList<SessionLink> links = hub->sessions().currentSession()->links;
    // Choosing nothing ends the link without adding another, so two links remain for the three
    // choices.
    ASSERT_EQ(links.size(), 2);
    for (const SessionLink &link : links) {
        // Rows are named by the link's id, not the task's. Each link was current for 60 seconds,
        // hence 1m in both.
        QWidget *row = child(QStringLiteral("linkRow/") + uuidText(link.id));
        ASSERT_NE(row, nullptr) << "each link keeps its row";
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("linkTime"))->text(), QStringLiteral("1m"));
    }
    settle();
    savePicture(view.get(), QStringLiteral("popover-links"));
}

} // namespace
