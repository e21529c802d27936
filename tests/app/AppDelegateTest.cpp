// The answers the app gives the desktop: reopening, its links (the malformed ones logged and
// skipped), another launch's arguments, and quitting refused while an overlay covers the
// screens but never because of a prompt with nothing on screen.
#include "app/AppDelegate.h"

#include "HubTestSupport.h"
#include "LogCapture.h"
#include "StandInOverlayWindows.h"
#include "platform/fake/FakeWindowManager.h"
#include "shell/FocusLinks.h"
#include "shell/OverlayPresenter.h"
#include "shell/OverlayWindows.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/session/SessionPanelModel.h"
#include "views/tray/MenuBarContentView.h"
#include "views/tray/PopoverWindow.h"

#include <QApplication>
#include <QWidget>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() : windows(*hub), delegate(*hub, windows)
    {
        hub->onShowMainWindow = [this] {
            ++linkWindowRequests;
            windows.show();
        };
    }
    // The controller has no window until one is first shown, so a null window counts as not shown.
    bool windowShown() const { return windows.window() && windows.window()->isVisible(); }

    // Declared first because the two members below are built from it; they are also destroyed
    // before it.
    ViewsHub hub;
    MainWindowController windows;
    AppDelegate delegate;
    // Counts only requests made through the hub's callback: a reopen followed by one link leaves
    // it at 1, not 2.
    int linkWindowRequests = 0;
};

// Opened again, the app brings its window to the front with the keys, whether it was minimised or
// open behind another window or the tray's popover, where it was left. One open behind another
// window counted as visible, and nothing came forward.
TEST_F(AppDelegateTest, ReopeningBringsTheWindowForwardWithTheKeysWhereverItWas)
{
    EXPECT_FALSE(AppDelegate::shouldTerminateAfterLastWindowClosed());
    QWidget other;
    other.setObjectName(QStringLiteral("otherWindow"));
    FakeWindowManager windowManager;
    PopoverWindow popover(
        [this] {
            auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, *hub);
            auto *content = new MenuBarContentView(model);
            // The content needs the model in its constructor, so the model is made without a
            // parent and handed over here; deleting the content then deletes it too.
            model->setParent(content);
            return content;
        },
        hub.fakes.clock, windowManager, hub.fakes.keyboard);
    const struct {
        const char *name;
        std::function<void()> leave;
    } cases[] = {
        {"minimised", [this] { windows.window()->showMinimized(); }},
        {"behind another window",
         [&] {
             other.show();
             other.raise();
             other.activateWindow();
         }},
        {"behind the tray's popover", [&] { popover.open(QRect(600, 2, 22, 22)); }},
    };
    delegate.reopen();
    ASSERT_TRUE(windowShown());
    windows.window()->setGeometry(10, 20, 900, 620);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.leave();
        QCoreApplication::processEvents();
        // Proves that the case really took the window out of use; otherwise the checks below would
        // pass without the delegate doing anything.
        ASSERT_TRUE(windows.window()->isMinimized() || QApplication::activeWindow() != windows.window());
        delegate.handleArguments({});
        ASSERT_TRUE(windowShown());
        EXPECT_FALSE(windows.window()->isMinimized());
        EXPECT_EQ(windows.window()->geometry(), QRect(10, 20, 900, 620));
        // Activation may arrive through the event loop, so it is let through before the active
        // window is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), windows.window());
        // Both are put away after each case, whichever was used, so the next one starts with
        // neither in front.
        popover.close();
        other.hide();
    }
}

TEST_F(AppDelegateTest, AMalformedLinkIsLoggedAndTheNextStillHandled)
{
    LogCapture log("stillwick.app");
    // The malformed link stands first, so the second is only reached if skipping does not end the
    // loop.
    delegate.open({QUrl(QStringLiteral("stillwick://focus?v=9")),
                   QUrl(QStringLiteral("stillwick://focus?v=1&taskId=t1"))});
    EXPECT_EQ(log.lines().first(),
              QStringLiteral("stillwick.app critical: ignored a link this app does not understand"));
    EXPECT_EQ(linkWindowRequests, 1) << "the second link reached the hub";
    ASSERT_TRUE(hub->focusLinks().pending()) << "signed out: held";
    EXPECT_EQ(hub->focusLinks().pending()->taskID, QStringLiteral("t1"));
}

TEST_F(AppDelegateTest, AnotherLaunchsArgumentsAreItsLinksOrAReopen)
{
    delegate.handleArguments({});
    EXPECT_TRUE(windowShown()) << "no arguments: opened again";
    // Closed so that the window can only be visible again because of the link that follows.
    windows.window()->close();

    delegate.handleArguments({QStringLiteral("stillwick://open")});
    EXPECT_EQ(linkWindowRequests, 1);
    EXPECT_TRUE(windowShown());
    windows.window()->close();

    LogCapture log("stillwick.app");
    // Neither argument is usable, yet the list is not empty, so this is no reopen and the window
    // stays closed.
    delegate.handleArguments({QStringLiteral("https://example.com/"), QStringLiteral("--demo-overlay")});
    EXPECT_EQ(linkWindowRequests, 1);
    EXPECT_FALSE(windowShown());
    // The option is reported first although the link stands before it, so the messages do not
    // follow the order of the arguments.
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("ignored an option handed over by another launch: --demo-overlay"),
                           QStringLiteral("ignored a link this app does not understand")}));
}

TEST_F(AppDelegateTest, QuittingIsRefusedWhileAnOverlayCoversTheScreens)
{
    EXPECT_TRUE(delegate.shouldTerminate());
    // A prompt with no window to show it in covers nothing the user could answer.
    hub->presentWakePrompt();
    ASSERT_TRUE(hub->overlay().isPresenting());
    EXPECT_TRUE(delegate.shouldTerminate());

    hub->overlay().setWindows(std::make_unique<StandInOverlayWindows>());
    // Answers the prompt presented above, so that the loop starts without it.
    hub->handleWakeChoice(WakeChoice::skip());
    // Two lambdas have two different types; std::function gives the list a single one.
    for (auto show : {std::function<void()>([this] { hub->presentWakePrompt(); }),
                      std::function<void()>([this] { hub->demoSessionEndOverlay(); })}) {
        show();
        ASSERT_TRUE(hub->overlay().coversScreens());
        EXPECT_FALSE(delegate.shouldTerminate());
        EXPECT_FALSE(delegate.requestQuit()) << "refused, not queued";
        // The same steps clear up after either overlay: the skip answers the wake prompt, and
        // dropping the pending end followed by a sync takes down the session-end one.
        hub->handleWakeChoice(WakeChoice::skip());
        hub->setPendingEnd(std::nullopt);
        hub->syncOverlay();
        EXPECT_TRUE(delegate.shouldTerminate()) << "allowed once the overlay is gone";
    }
}

// A signal cannot be refused: it quits as the app's own Quit does, also over an overlay.
TEST_F(AppDelegateTest, ASignalQuitsWhateverCoversTheScreens)
{
    hub->overlay().setWindows(std::make_unique<StandInOverlayWindows>());
    hub->demoSessionEndOverlay();
    ASSERT_TRUE(hub->overlay().coversScreens());
    EXPECT_FALSE(delegate.requestQuit());
    // The refusal leaves no quit under way, so the true expected below can only come from the
    // signal.
    EXPECT_FALSE(delegate.isQuitting());

    LogCapture log("stillwick.app");
    delegate.quitOnSignal(SIGTERM);
    EXPECT_TRUE(delegate.isQuitting());
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("quitting on SIGTERM")});
    // A second, different signal adds its own line, making two, and does not undo the first.
    delegate.quitOnSignal(SIGHUP);
    EXPECT_EQ(log.messages().size(), 2) << "said, and the quit under way goes on";
}

} // namespace
