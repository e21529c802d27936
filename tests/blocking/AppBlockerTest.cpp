/*
 * Checks how hides are confirmed, retried, counted and undone, using a fake workspace and a
 * hand-driven clock so that no test really waits. A hide starts at the current fake time and its
 * result stays empty until the clock passes the confirmation checks. The tests then compare the
 * outcome with the workspace, the hidden IDs, the storm guard and the log. The guard is also
 * driven directly with chosen timestamps, and the last test looks up IDs in the protected list.
 */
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

// The clock and workspace are declared before the blocker because its initializer uses them.
struct BlockerFixture : ::testing::Test {
    FakeClock clock;
    FakeWorkspace workspace;
    AppBlocker blocker{workspace, clock};
    LogCapture log{"stillwick.blocker"};

    // Starts a hide now and lets its waits run out.
    AppBlocker::HideResult hideNow(const QString &id, double wait = 1)
    {
        const auto hide = test::start(blocker.hide(id, id + QStringLiteral(" app"), clock.now()));
        // The reference follows a value that is filled in while the clock advances; a copy taken
        // here would stay empty.
        const std::optional<AppBlocker::HideResult> &result = hide->value;
        clock.advance(wait);
        EXPECT_TRUE(result.has_value());
        // EXPECT_TRUE doesn't stop the function, and ASSERT_TRUE can't be used where a value is
        // returned, so value_or covers a missing result.
        return result.value_or(AppBlocker::HideResult{});
    }
};

} // namespace

TEST_F(BlockerFixture, ConfirmedHideIsRecordedAfterAQuarterSecond)
{
    workspace.launch(QStringLiteral("chat"), QStringLiteral("Chat"));
    const auto hide = test::start(blocker.hide(QStringLiteral("chat"), QStringLiteral("Chat"), clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    // The check falls 0.25 s after the hide: at 0.24 the result is still pending, and 0.01 more
    // completes it.
    clock.advance(0.24);
    EXPECT_FALSE(result.has_value());
    clock.advance(0.01);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, AppBlocker::HideOutcome::hidden(1));
    EXPECT_EQ(result->appName, QStringLiteral("Chat"));
    EXPECT_TRUE(workspace.isHidden(QStringLiteral("chat")));
    EXPECT_TRUE(blocker.hiddenBundleIDs().contains(QStringLiteral("chat")));
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("hid Chat")});
}

TEST_F(BlockerFixture, RetryConfirmsAfterTheSecondCheckOrFails)
{
    workspace.launch(QStringLiteral("slow"), QStringLiteral("Slow"));
    // One refusal makes the check at 0.25 s fail and leads to a second hide, whose result arrives
    // at 0.65 s.
    workspace.refuseHides(QStringLiteral("slow"), 1);
    const auto hide = test::start(blocker.hide(QStringLiteral("slow"), QStringLiteral("Slow"), clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    clock.advance(0.64);
    EXPECT_FALSE(result.has_value());
    clock.advance(0.01);
    ASSERT_TRUE(result.has_value());
    // The workspace sees two hides, but the guard counts the request once, hence hidden(1).
    EXPECT_EQ(result->outcome, AppBlocker::HideOutcome::hidden(1));
    EXPECT_EQ(workspace.hideCount(QStringLiteral("slow")), 2);
    EXPECT_TRUE(blocker.hiddenBundleIDs().contains(QStringLiteral("slow")));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("hid Slow on retry")));

    workspace.launch(QStringLiteral("stubborn"), QStringLiteral("Stubborn"));
    workspace.refuseHides(QStringLiteral("stubborn"), 2);
    const auto failed = hideNow(QStringLiteral("stubborn"));
    EXPECT_EQ(failed.outcome.kind, Case::failed);
    EXPECT_FALSE(blocker.hiddenBundleIDs().contains(QStringLiteral("stubborn")));
    EXPECT_EQ(blocker.stormGuard().recent.value(QStringLiteral("stubborn")).size(), 1); // still counted
    EXPECT_TRUE(log.messages().contains(QStringLiteral("could not hide stubborn app")));
}

TEST_F(BlockerFixture, NotRunningLeavesTheGuardAlone)
{
    // An app that isn't running is turned away without a guard record, so repeated calls for it
    // can't add up to a surrender.
    EXPECT_EQ(hideNow(QStringLiteral("ghost")).outcome.kind, Case::notRunning);
    EXPECT_TRUE(blocker.stormGuard().recent.isEmpty());

    // An application that quits while its hide is being confirmed has failed.
    workspace.launch(QStringLiteral("brief"), QStringLiteral("Brief"));
    workspace.refuseHides(QStringLiteral("brief"), 1);
    const auto hide =
        test::start(blocker.hide(QStringLiteral("brief"), QStringLiteral("Brief"), clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    // The app was running when the hide began, so quitting before the first check gives failed,
    // not notRunning.
    workspace.quit(QStringLiteral("brief"));
    clock.advance(1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome.kind, Case::failed);
}

TEST_F(BlockerFixture, SeventhRapidHideGivesUpOnThatAppOnly)
{
    workspace.launch(QStringLiteral("game"), QStringLiteral("Game"));
    workspace.launch(QStringLiteral("mail"), QStringLiteral("Mail"));
    // These hides start at 0 to 5 s, all inside the 10 s window, so the count climbs from 1 to 6;
    // the next one, at 6 s, is over the limit.
    for (int i = 1; i <= 6; ++i) {
        const auto result = hideNow(QStringLiteral("game"), 1);
        EXPECT_EQ(result.outcome, AppBlocker::HideOutcome::hidden(i)) << i;
        workspace.reappear(QStringLiteral("game"));
    }
    log.clear();
    EXPECT_EQ(hideNow(QStringLiteral("game"), 1).outcome.kind, Case::surrendered);
    // Still 6, because the seventh attempt surrenders without reaching the workspace.
    EXPECT_EQ(workspace.hideCount(QStringLiteral("game")), 6);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("giving up on game app: 7 hides in 10s")});

    log.clear();
    workspace.quit(QStringLiteral("game"));
    // Surrender takes precedence over the running check: the app has quit, yet the outcome isn't
    // notRunning.
    EXPECT_EQ(hideNow(QStringLiteral("game")).outcome.kind, Case::surrendered);
    EXPECT_TRUE(log.messages().isEmpty()); // given up once, silent afterwards
    EXPECT_EQ(hideNow(QStringLiteral("mail")).outcome, AppBlocker::HideOutcome::hidden(1));
}

TEST(StormGuard, CountsOnlyHidesWithinTheWindow)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
    StormGuard spread;
    // Steps of 10.001 s put the previous record just outside the window, so the count stays at 1.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(spread.record(QStringLiteral("a"), t0.addMSecs(qint64(i) * 10'001)), 1);
    EXPECT_TRUE(spread.surrendered.isEmpty());

    // With a limit of 1 in 10 s, the second record makes 2, which exceeds the limit and surrenders
    // the app.
    StormGuard edge{1, 10, {}, {}};
    edge.record(QStringLiteral("a"), t0);
    EXPECT_EQ(edge.record(QStringLiteral("a"), t0.addSecs(10)), 2); // exactly 10 s old still counts
    EXPECT_TRUE(edge.surrendered.contains(QStringLiteral("a")));
    EXPECT_FALSE(edge.surrendered.contains(QStringLiteral("b")));
}

TEST_F(BlockerFixture, RestoreAllShowsEveryRecordedAppAndClearsTheGuard)
{
    log.clear();
    blocker.restoreAll();
    EXPECT_TRUE(log.messages().isEmpty());

    workspace.launch(QStringLiteral("video"), QStringLiteral("Video"));
    workspace.launch(QStringLiteral("video"), QStringLiteral("Video")); // a second process
    workspace.launch(QStringLiteral("stubborn"), QStringLiteral("Stubborn"));
    workspace.refuseHides(QStringLiteral("stubborn"), 2);
    hideNow(QStringLiteral("video"));
    hideNow(QStringLiteral("stubborn"));
    // The first video hide was at 0 s and these start at 2 s, 0.3 s apart, so the last, at 3.5 s,
    // is the seventh within 10 s. A wait of 0.3 s still covers the check at 0.25 s.
    for (int i = 0; i < 6; ++i)
        hideNow(QStringLiteral("video"), 0.3);
    ASSERT_TRUE(blocker.stormGuard().surrendered.contains(QStringLiteral("video")));

    log.clear();
    blocker.restoreAll();
    EXPECT_FALSE(workspace.isHidden(QStringLiteral("video")));
    EXPECT_EQ(workspace.unhideCount(QStringLiteral("stubborn")), 0); // never confirmed hidden, never unhidden
    // The two video processes share one ID and count as one app.
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("restored 1 hidden app(s)")});
    EXPECT_TRUE(blocker.hiddenBundleIDs().isEmpty());
    EXPECT_TRUE(blocker.stormGuard().recent.isEmpty());
    EXPECT_TRUE(blocker.stormGuard().surrendered.isEmpty());
    EXPECT_EQ(blocker.stormGuard().limit, 6);
    // Less than 10 s has passed since the first hide, so a count of 1 comes from the cleared
    // guard, not from old records ageing out.
    EXPECT_EQ(hideNow(QStringLiteral("video")).outcome, AppBlocker::HideOutcome::hidden(1));
}

TEST_F(BlockerFixture, HideConfirmedAfterARestoreIsKeptForTheNextOne)
{
    workspace.launch(QStringLiteral("chat"), QStringLiteral("Chat"));
    const auto hide = test::start(blocker.hide(QStringLiteral("chat"), QStringLiteral("Chat"), clock.now()));
    const std::optional<AppBlocker::HideResult> &result = hide->value;
    // The restore runs while the hide still awaits its check, so the ID isn't recorded yet; the
    // confirmation at 0.25 s adds it afterwards, leaving it for a later restore.
    blocker.restoreAll();
    clock.advance(0.25);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(blocker.hiddenBundleIDs().contains(QStringLiteral("chat")));
}

TEST(BlockPolicy, ProtectsShellComponentsButNotFileManagers)
{
    EXPECT_TRUE(BlockPolicy::protectedBundleIDs.contains(QStringLiteral("org.gnome.Shell")));
    EXPECT_TRUE(BlockPolicy::protectedBundleIDs.contains(QStringLiteral("org.kde.plasmashell")));
    EXPECT_TRUE(BlockPolicy::protectedBundleIDs.contains(QStringLiteral("Xfce4-panel")));
    for (const char *fileManager : {"org.gnome.Nautilus", "caja", "Caja", "pcmanfm-qt", "thunar"})
        EXPECT_FALSE(BlockPolicy::protectedBundleIDs.contains(QLatin1String(fileManager))) << fileManager;
    EXPECT_FALSE(
        BlockPolicy::protectedBundleIDs.contains(QStringLiteral("org.gnome.shell"))); // exact comparison
}
