// The overlay's windows on several screens, offscreen: the process starts with the two screens
// of tests/data/two-screens.json, and the offscreen platform's own configuration call takes a
// screen away or adds one while a prompt is up.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "OffscreenScreens.h"
#include "platform/fake/FakeWindowManager.h"
#include "sessions/SessionManager.h"
#include "shell/OverlayPresenter.h"
#include "views/prompts/OverlayViews.h"
#include "views/prompts/OverlayWindow.h"
#include "views/prompts/PromptSurface.h"
#include "views/prompts/ScreenOverlayWindows.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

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
