#include "blocking/AppBlocker.h"

#include "LogCapture.h"
#include "blocking/BlockPolicy.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWorkspace.h"
#include "testing/TaskOutcome.h"

#include <gtest/gtest.h>

using namespace stillwick;
using stillwick::test::LogCapture;
using Case = AppBlocker::HideOutcome::Case;

namespace {

struct BlockerFixture : ::testing::Test {
    FakeClock clock;
    FakeWorkspace workspace;
    AppBlocker blocker{workspace, clock};
    LogCapture log{"stillwick.blocker"};

    // Starts a hide now and lets its waits run out.
    AppBlocker::HideResult hideNow(const QString &id, double wait = 1)
    {
        const auto hide = test::start(blocker.hide(id, id + QStringLiteral(" app"), clock.now()));
        const std::optional<AppBlocker::HideResult> &result = hide->value;
        clock.advance(wait);
        EXPECT_TRUE(result.has_value());
        return result.value_or(AppBlocker::HideResult{});
    }
};

} // namespace

TEST_F(BlockerFixture, ConfirmedHideIsRecordedAfterAQuarterSecond)
{
    workspace.launch("chat", "Chat");
    const auto hide = test::start(blocker.hide("chat", "Chat", clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    clock.advance(0.24);
    EXPECT_FALSE(result.has_value());
    clock.advance(0.01);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, AppBlocker::HideOutcome::hidden(1));
    EXPECT_EQ(result->appName, "Chat");
    EXPECT_TRUE(workspace.isHidden("chat"));
    EXPECT_TRUE(blocker.hiddenBundleIDs().contains("chat"));
    EXPECT_EQ(log.messages(), QStringList{"hid Chat"});
}

TEST_F(BlockerFixture, RetryConfirmsAfterTheSecondCheckOrFails)
{
    workspace.launch("slow", "Slow");
    workspace.refuseHides("slow", 1);
    const auto hide = test::start(blocker.hide("slow", "Slow", clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    clock.advance(0.64);
    EXPECT_FALSE(result.has_value());
    clock.advance(0.01);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, AppBlocker::HideOutcome::hidden(1));
    EXPECT_EQ(workspace.hideCount("slow"), 2);
    EXPECT_TRUE(blocker.hiddenBundleIDs().contains("slow"));
    EXPECT_TRUE(log.messages().contains("hid Slow on retry"));

    workspace.launch("stubborn", "Stubborn");
    workspace.refuseHides("stubborn", 2);
    const auto failed = hideNow("stubborn");
    EXPECT_EQ(failed.outcome.kind, Case::failed);
    EXPECT_FALSE(blocker.hiddenBundleIDs().contains("stubborn"));
    EXPECT_EQ(blocker.stormGuard().recent.value("stubborn").size(), 1); // still counted
    EXPECT_TRUE(log.messages().contains("could not hide stubborn app"));
}

TEST_F(BlockerFixture, NotRunningLeavesTheGuardAlone)
{
    EXPECT_EQ(hideNow("ghost").outcome.kind, Case::notRunning);
    EXPECT_TRUE(blocker.stormGuard().recent.isEmpty());

    // An application that quits while its hide is being confirmed has failed.
    workspace.launch("brief", "Brief");
    workspace.refuseHides("brief", 1);
    const auto hide = test::start(blocker.hide("brief", "Brief", clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    workspace.quit("brief");
    clock.advance(1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome.kind, Case::failed);
}

TEST_F(BlockerFixture, SeventhRapidHideGivesUpOnThatAppOnly)
{
    workspace.launch("game", "Game");
    workspace.launch("mail", "Mail");
    for (int i = 1; i <= 6; ++i) {
        const auto result = hideNow("game", 1);
        EXPECT_EQ(result.outcome, AppBlocker::HideOutcome::hidden(i)) << i;
        workspace.reappear("game");
    }
    log.clear();
    EXPECT_EQ(hideNow("game", 1).outcome.kind, Case::surrendered);
    EXPECT_EQ(workspace.hideCount("game"), 6);
    EXPECT_EQ(log.messages(), QStringList{"giving up on game app: 7 hides in 10s"});

    log.clear();
    workspace.quit("game");
    EXPECT_EQ(hideNow("game").outcome.kind, Case::surrendered);
    EXPECT_TRUE(log.messages().isEmpty()); // given up once, silent afterwards
    EXPECT_EQ(hideNow("mail").outcome, AppBlocker::HideOutcome::hidden(1));
}

TEST(StormGuard, CountsOnlyHidesWithinTheWindow)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
    StormGuard spread;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(spread.record("a", t0.addMSecs(qint64(i) * 10'001)), 1);
    EXPECT_TRUE(spread.surrendered.isEmpty());

    StormGuard edge{1, 10, {}, {}};
    edge.record("a", t0);
    EXPECT_EQ(edge.record("a", t0.addSecs(10)), 2); // exactly 10 s old still counts
    EXPECT_TRUE(edge.surrendered.contains("a"));
    EXPECT_FALSE(edge.surrendered.contains("b"));
}

TEST_F(BlockerFixture, RestoreAllShowsEveryRecordedAppAndClearsTheGuard)
{
    log.clear();
    blocker.restoreAll();
    EXPECT_TRUE(log.messages().isEmpty());

    workspace.launch("video", "Video");
    workspace.launch("video", "Video"); // a second process
    workspace.launch("stubborn", "Stubborn");
    workspace.refuseHides("stubborn", 2);
    hideNow("video");
    hideNow("stubborn");
    for (int i = 0; i < 6; ++i)
        hideNow("video", 0.3);
    ASSERT_TRUE(blocker.stormGuard().surrendered.contains("video"));

    log.clear();
    blocker.restoreAll();
    EXPECT_FALSE(workspace.isHidden("video"));
    EXPECT_EQ(workspace.unhideCount("stubborn"), 0); // never confirmed hidden, never unhidden
    EXPECT_EQ(log.messages(), QStringList{"restored 1 hidden app(s)"});
    EXPECT_TRUE(blocker.hiddenBundleIDs().isEmpty());
    EXPECT_TRUE(blocker.stormGuard().recent.isEmpty());
    EXPECT_TRUE(blocker.stormGuard().surrendered.isEmpty());
    EXPECT_EQ(blocker.stormGuard().limit, 6);
    EXPECT_EQ(hideNow("video").outcome, AppBlocker::HideOutcome::hidden(1));
}

TEST_F(BlockerFixture, HideConfirmedAfterARestoreIsKeptForTheNextOne)
{
    workspace.launch("chat", "Chat");
    const auto hide = test::start(blocker.hide("chat", "Chat", clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    blocker.restoreAll();
    clock.advance(0.25);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(blocker.hiddenBundleIDs().contains("chat"));
}

TEST(BlockPolicy, ProtectsShellComponentsButNotFileManagers)
{
    EXPECT_TRUE(BlockPolicy::protectedBundleIDs.contains("org.gnome.Shell"));
    EXPECT_TRUE(BlockPolicy::protectedBundleIDs.contains("org.kde.plasmashell"));
    EXPECT_TRUE(BlockPolicy::protectedBundleIDs.contains("Xfce4-panel"));
    for (const char *fileManager : {"org.gnome.Nautilus", "caja", "Caja", "pcmanfm-qt", "thunar"})
        EXPECT_FALSE(BlockPolicy::protectedBundleIDs.contains(QLatin1String(fileManager))) << fileManager;
    EXPECT_FALSE(BlockPolicy::protectedBundleIDs.contains("org.gnome.shell")); // exact comparison
}
