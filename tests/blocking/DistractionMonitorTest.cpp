/*
 * Exercises DistractionMonitor with the real stores, session manager and blockers on top of a fake
 * clock, workspace and browser bridge, so time passes only through clock.advance(). A typical test
 * starts a session, brings an application to the front and moves the clock past a grace period, a
 * hide attempt or a tab poll. It then reads the distractions logged in the session, the banners
 * and sounds recorded, and what was hidden or closed. Checks made without moving the clock show
 * what happens at once. Tests that run several sessions use reset() and restoreAll() to keep one
 * from affecting the next.
 */
#include "blocking/DistractionMonitor.h"

#include "QtPrinters.h"
#include "blocking/AppBlocker.h"
#include "blocking/Banner.h"
#include "blocking/BlockPolicy.h"
#include "blocking/SiteBlocker.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/fake/FakeBrowserBridge.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWorkspace.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "testing/Fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Keeps every banner in the order shown, with its callback, so a test can press the button by
// calling content.action(). Dismissing removes nothing from the list.
struct RecordingBanner final : Banner {
    struct Shown {
        BannerContent content;
        double duration;
    };
    QList<Shown> shown;
    void show(const BannerContent &content, double duration) override { shown.append({content, duration}); }
    void dismiss() override {}
    QStringList titles() const
    {
        QStringList list;
        for (const Shown &s : shown)
            list << s.content.title;
        return list;
    }
};

const QString chat = QStringLiteral("slack");
const QString code = QStringLiteral("code");
const QString notes = QStringLiteral("org.gnome.TextEditor");

// The order of the members matters: they are built from top to bottom, and each takes references
// to ones above it. The monitor needs nearly all of them, so it comes after them and is destroyed
// before them.
struct MonitorFixture : ::testing::Test {
    QTemporaryDir dir;
    FakeClock clock;
    std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(dir.path(), QStringLiteral("test"));
    PreferencesStore preferences{
        defaults, [] {
            return QStringList{QStringLiteral("Glass"), QStringLiteral("Hero"), QStringLiteral("Tink")};
        }};
    ModeStore modes{defaults, preferences};
    SessionManager manager{std::make_shared<InMemorySessionStore>(), preferences, clock};
    FakeWorkspace workspace;
    FakeBrowserBridge bridge;
    RecordingBanner banner;
    QStringList sounds;
    AppBlocker blocker{workspace, clock};
    SiteBlocker sites{workspace, bridge, clock};
    DistractionMonitor monitor{
        manager, preferences, modes,     banner, [this](const QString &name) { sounds << name; },
        blocker, sites,       workspace, clock};
    QList<int> pauseRequests;

    MonitorFixture()
    {
        monitor.wireSiteBlocker();
        monitor.start();
        monitor.onPauseBlockingRequested = [this] { pauseRequests << 1; };
        // Launching gives each application its display name. Tests later activate by id alone and
        // still expect "Slack" or "Text Editor" in events and banners.
        workspace.launch(chat, QStringLiteral("Slack"));
        workspace.launch(code, QStringLiteral("Code"));
        workspace.launch(notes, QStringLiteral("Text Editor"));
    }

    // By default blocked applications are hidden, while applications missing from an allow list
    // are only logged. Tests for hiding off-list applications have to pass the last argument.
    static FocusMode mode(AppRule rule, QStringList apps, bool hidesBlocked = true, bool hidesOffList = false)
    {
        FocusMode m = test::mode(QStringLiteral("Deep work"));
        m.rule = rule;
        m.apps = std::move(apps);
        m.hidesBlockedApps = hidesBlocked;
        m.hidesAnythingOffList = hidesOffList;
        return m;
    }

    // The manager comes first, because the monitor logs into the manager's current session. The
    // monitor judges an application already in front during the second call, so distractions can
    // exist as soon as this returns.
    void startSession(const FocusMode &m)
    {
        manager.start(m, 1500);
        monitor.sessionDidStart(m);
    }

    // Without a current session this is an empty list, not an error. After manager.end() the
    // events have to be read from the archive.
    QList<DistractionEvent> distractions() const
    {
        return manager.currentSession() ? manager.currentSession()->distractions : QList<DistractionEvent>{};
    }

    QStringList distractedApps() const
    {
        QStringList ids;
        for (const DistractionEvent &event : distractions())
            ids << event.bundleIdentifier;
        return ids;
    }
};

} // namespace

TEST_F(MonitorFixture, AllowListLogsUnlistedAppsAfterTheGracePeriod)
{
    startSession(mode(AppRule::allowList, {code}));
    workspace.activate(code);
    clock.advance(10);
    EXPECT_TRUE(distractions().isEmpty());

    workspace.activate(chat);
    // The grace period is 2 seconds by default: nothing at 1.9, and the further 0.1 reaches
    // exactly 2.0, which is enough to log.
    clock.advance(1.9);
    EXPECT_TRUE(distractions().isEmpty());
    clock.advance(0.1);
    ASSERT_EQ(distractions().size(), 1);
    EXPECT_EQ(distractions().first().bundleIdentifier, chat);
    EXPECT_EQ(distractions().first().appName, QStringLiteral("Slack"));
    EXPECT_FALSE(distractions().first().site.has_value());
    ASSERT_EQ(banner.shown.size(), 1);
    EXPECT_EQ(banner.shown.first().content.title, QStringLiteral("Off focus"));
    EXPECT_EQ(banner.shown.first().content.message, QStringLiteral("Slack isn't on your Deep work list."));
    EXPECT_EQ(banner.shown.first().content.symbolName, QStringLiteral("exclamationmark.triangle"));
    EXPECT_FALSE(banner.shown.first().content.actionTitle.has_value());
    EXPECT_EQ(banner.shown.first().duration, 4);
    EXPECT_EQ(sounds, QStringList{preferences.soundName(SoundEvent::distraction)});
    // mode() leaves hidesAnythingOffList off, so the application is reported but stays visible.
    EXPECT_FALSE(workspace.isHidden(chat));
}

TEST_F(MonitorFixture, SwitchingAwayOrToStillwickEndsTheGracePeriod)
{
    startSession(mode(AppRule::allowList, {code}));
    workspace.activate(chat);
    clock.advance(1);
    workspace.activate(notes); // another unlisted app: its own grace period starts
    // Two unlisted applications have been in front for 1 second each. Together that is the full 2
    // seconds, yet nothing may be logged, because the time is not added up across applications.
    clock.advance(1);
    workspace.activate(QString::fromLatin1(Paths::applicationId), QStringLiteral("Stillwick"));
    // Stillwick itself is not on the allow list either, but 10 seconds of it in front log nothing.
    clock.advance(10);
    EXPECT_TRUE(distractions().isEmpty());

    // A grace period of 0 logs at once; a negative one counts as 0.
    preferences.setDistractionGracePeriod(-5);
    workspace.activate(chat);
    // The clock has not moved since the activation, so a period of 0 logs within the activation
    // itself.
    EXPECT_EQ(distractedApps(), QStringList{chat});
}

// The focus going where the desktop cannot follow (a Wayland window, the last window hidden)
// leaves no application in front: nothing is logged for the one that was there, the tab watch
// stops, and that application coming back is judged afresh.
TEST_F(MonitorFixture, NoApplicationInFrontEndsTheGracePeriodAndTheTabWatch)
{
    // Chromium is on the allow list, so it is not a distraction as an application; only its tabs
    // are of interest here.
    FocusMode m = mode(AppRule::allowList, {code, QStringLiteral("chromium")});
    m.blockedSites = {QStringLiteral("video.example")};
    startSession(m);
    workspace.activate(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    ASSERT_TRUE(sites.watchedBrowser().has_value());
    workspace.clearFront();
    EXPECT_FALSE(sites.watchedBrowser().has_value());

    workspace.activate(chat);
    clock.advance(1);
    workspace.clearFront();
    // Slack had 1 second of its 2. Had the timer kept running, these 10 seconds would have logged
    // it.
    clock.advance(10);
    EXPECT_TRUE(distractions().isEmpty());
    EXPECT_TRUE(banner.shown.isEmpty());

    workspace.activate(chat);
    // The second counted before the front was cleared does not carry over: the full 2 seconds pass
    // again before the entry appears.
    clock.advance(2);
    EXPECT_EQ(distractedApps(), QStringList{chat});
}

TEST_F(MonitorFixture, PausingDuringTheGracePeriodLogsNothing)
{
    startSession(mode(AppRule::allowList, {code}));
    workspace.activate(chat);
    clock.advance(1);
    ASSERT_TRUE(manager.pause(PauseReason::user));
    // 1 + 5 = 6 seconds since the activation, well past the 2 second grace period that the pause
    // has to cancel.
    clock.advance(5);
    EXPECT_TRUE(distractions().isEmpty());
    EXPECT_TRUE(banner.shown.isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
}

// An application that gives its id but no name goes by its id, on both ways it is judged.
TEST_F(MonitorFixture, AnApplicationWithoutANameIsNamedByItsId)
{
    const QString nameless = QStringLiteral("org.example.Nameless");
    workspace.launch(nameless, QString());
    workspace.activate(nameless);
    // The first of the two ways: a block list, which goes through hiding. The application is
    // already in front, so startSession() judges it.
    startSession(mode(AppRule::blockList, {nameless}));
    clock.advance(1);
    ASSERT_EQ(distractions().size(), 1);
    EXPECT_EQ(distractions().first().appName, nameless);
    EXPECT_EQ(banner.titles(), QStringList{nameless + QStringLiteral(" hidden")});

    manager.end(true);
    // The hidden application is brought back and the monitor's memory cleared. Otherwise the
    // second half would start with a hidden window and a cool-down for the same id.
    blocker.restoreAll();
    monitor.reset();
    workspace.activate(code);
    // The second way: an allow list, which goes through the grace period and so needs 2 seconds
    // instead of the hide check.
    startSession(mode(AppRule::allowList, {code}));
    workspace.activate(nameless);
    clock.advance(2);
    ASSERT_EQ(distractions().size(), 1);
    EXPECT_EQ(distractions().first().appName, nameless);
    EXPECT_EQ(banner.shown.last().content.message,
              nameless + QStringLiteral(" isn't on your Deep work list."));
}

TEST_F(MonitorFixture, StartingAgainDoesNotJudgeEachActivationTwice)
{
    monitor.start(); // the fixture started it already
    startSession(mode(AppRule::blockList, {chat}));
    workspace.activate(chat);
    clock.advance(1);
    // If start() connected a second time, one activation would be handled twice, and these three
    // counts are where it would show.
    EXPECT_EQ(workspace.hideCount(chat), 1);
    EXPECT_EQ(distractions().size(), 1);
    EXPECT_EQ(banner.shown.size(), 1);
}

TEST_F(MonitorFixture, HidesAtOnceAndReportsTheOutcome)
{
    startSession(mode(AppRule::blockList, {chat}));
    workspace.activate(notes); // not listed: free
    clock.advance(5);
    EXPECT_TRUE(distractions().isEmpty());

    workspace.activate(chat);
    // The clock has not moved, so the entry is made during the activation. The banner has to wait
    // until it is known whether the hiding worked, because its text depends on that.
    EXPECT_EQ(distractedApps(), QStringList{chat}); // counted before the hiding
    EXPECT_TRUE(banner.shown.isEmpty());
    // A quarter of a second is enough for the blocker to see that the application is hidden and
    // report it.
    clock.advance(0.25);
    EXPECT_TRUE(workspace.isHidden(chat));
    ASSERT_EQ(banner.shown.size(), 1);
    const BannerContent content = banner.shown.first().content;
    EXPECT_EQ(content.title, QStringLiteral("Slack hidden"));
    EXPECT_EQ(content.message,
              QStringLiteral("Blocked during Deep work. It's still running — nothing was closed."));
    EXPECT_EQ(content.symbolName, QStringLiteral("eye.slash"));
    EXPECT_EQ(content.actionTitle, QStringLiteral("Pause blocking 5m"));
    EXPECT_EQ(banner.shown.first().duration, 6);
    EXPECT_EQ(sounds.size(), 1);
    // The button's callback ends in onPauseBlockingRequested, which the fixture records.
    content.action();
    EXPECT_EQ(pauseRequests.size(), 1);

    // Refused twice: "Couldn't hide", without an action.
    workspace.refuseHides(notes, 2);
    monitor.setBlockingPausedUntil(std::nullopt);
    FocusMode both = mode(AppRule::blockList, {chat, notes});
    // This replaces the first session without ending it. Slack stays hidden and does not matter,
    // as only Text Editor is activated from here on.
    startSession(both);
    workspace.activate(notes);
    // One second leaves room for the first attempt, the second one and the report that both were
    // refused.
    clock.advance(1);
    EXPECT_EQ(banner.titles().last(), QStringLiteral("Couldn't hide Text Editor"));
    EXPECT_EQ(banner.shown.last().content.message,
              QStringLiteral("The desktop refused to hide it. Logged as a distraction instead."));
    EXPECT_FALSE(banner.shown.last().content.actionTitle.has_value());
}

TEST_F(MonitorFixture, HidingSwitchesProtectionAndPausesTurnHidingIntoLogging)
{
    // Taken from the policy's own list, so the test holds whichever ids are protected, as long as
    // there is at least one.
    const QString panel = BlockPolicy::protectedBundleIDs.first();
    workspace.launch(panel, QStringLiteral("Panel"));
    // pausedFor counts seconds from now to the end of the pause. Without a value there is no
    // pause; a negative value is a pause that has already ended.
    struct Case {
        const char *name;
        FocusMode mode;
        QString app;
        std::optional<double> pausedFor;
        bool hidden;
    };
    const QList<Case> cases = {
        {"allow list hides off-list", mode(AppRule::allowList, {code}, true, true), chat, {}, true},
        {"allow list, protected", mode(AppRule::allowList, {code}, true, true), panel, {}, false},
        {"allow list, paused", mode(AppRule::allowList, {code}, true, true), chat, 60, false},
        {"allow list, pause over", mode(AppRule::allowList, {code}, true, true), chat, -1, true},
        {"block list, hiding off", mode(AppRule::blockList, {chat}, false), chat, {}, false},
        {"block list, protected", mode(AppRule::blockList, {chat, panel}), panel, {}, false},
        {"block list, paused", mode(AppRule::blockList, {chat}), chat, 60, false},
    };
    for (const Case &c : cases) {
        monitor.reset();
        blocker.restoreAll();
        // Has to come before startSession(), which judges the application in front. Otherwise the
        // previous case's application could be logged into this session.
        workspace.activate(code); // free under every case's mode
        // With -1 the pause ended one second ago. That case expects hiding, so an end time in the
        // past must count as no pause.
        monitor.setBlockingPausedUntil(c.pausedFor ? std::optional(clock.now().addSecs(qint64(*c.pausedFor)))
                                                   : std::nullopt);
        startSession(c.mode);
        workspace.activate(c.app);
        // Three seconds cover both routes: the 2 second grace period of an allow list and the hide
        // attempt of a block list.
        clock.advance(3);
        EXPECT_EQ(workspace.isHidden(c.app), c.hidden) << c.name;
        EXPECT_EQ(distractedApps(), QStringList{c.app}) << c.name; // logged either way
        if (!c.hidden) {
            EXPECT_EQ(banner.titles().last(), QStringLiteral("Off focus")) << c.name;
        }
    }
}

TEST_F(MonitorFixture, ModesThatWatchNoAppsLeaveEveryAppAlone)
{
    // Two ways to watch nothing: the rule is off although an application is listed, or the rule is
    // on with an empty list.
    for (const FocusMode &m : {mode(AppRule::off, {chat}), mode(AppRule::blockList, {})}) {
        startSession(m);
        workspace.activate(chat);
        clock.advance(5);
        EXPECT_TRUE(distractions().isEmpty());
    }
    FocusMode rest = mode(AppRule::blockList, {chat});
    // Both an application and a website are listed as blocked, so only the kind of the mode can be
    // the reason that neither is acted on.
    rest.kind = ModeKind::rest;
    rest.blockedSites = {QStringLiteral("video.example")};
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/"));
    startSession(rest);
    workspace.activate(chat);
    workspace.activate(QStringLiteral("chromium"));
    clock.advance(5);
    EXPECT_TRUE(distractions().isEmpty());
    // Stronger than finding the tab still open: the browser was not even asked for its tabs.
    EXPECT_TRUE(bridge.requests().isEmpty());
    EXPECT_FALSE(workspace.isHidden(chat));
}

TEST_F(MonitorFixture, CoolDownHidesAgainSilentlyAndLogsAgainAfter30Seconds)
{
    startSession(mode(AppRule::blockList, {chat}));
    workspace.activate(chat);
    clock.advance(10);
    workspace.activate(chat); // comes back within 30 s
    clock.advance(1);
    // Hidden twice but logged, shown and heard once. The cool-down silences the report, not the
    // hiding.
    EXPECT_EQ(workspace.hideCount(chat), 2);
    EXPECT_EQ(distractions().size(), 1);
    EXPECT_EQ(banner.shown.size(), 1);
    EXPECT_EQ(sounds.size(), 1);
    // 10 + 1 + 19 = 30 seconds after the first entry. A cool-down of exactly 30 seconds is over,
    // so this activation is logged again.
    clock.advance(19); // exactly 30 s after the first
    workspace.activate(chat);
    clock.advance(1);
    EXPECT_EQ(distractions().size(), 2);
    EXPECT_EQ(banner.shown.size(), 2);

    // The next session starts with no cool-downs.
    manager.end(false);
    blocker.restoreAll();
    monitor.reset();
    // The last entry for Slack is only 1 second old, well inside 30 seconds. The banner count
    // going from 2 to 3 below therefore shows that the cool-down did not reach into this session.
    startSession(mode(AppRule::blockList, {chat}));
    workspace.activate(chat);
    EXPECT_EQ(distractions().size(), 1);
    clock.advance(1);
    EXPECT_EQ(banner.shown.size(), 3) << "the first hide of the next session is announced";
}

TEST_F(MonitorFixture, ComingBackInsideTheGracePeriodStartsItAgainAndLoggingHasItsCoolDown)
{
    startSession(mode(AppRule::allowList, {code}));
    workspace.activate(chat);
    clock.advance(1);
    workspace.activate(code);
    clock.advance(0.5);
    workspace.activate(chat); // back to the same app inside its grace period
    // 1 + 0.5 + 1.9 = 3.4 seconds since the first activation, but only 1.9 since the return. Only
    // the latter counts, so the entry comes 0.1 seconds later.
    clock.advance(1.9);
    EXPECT_TRUE(distractions().isEmpty()) << "the grace period starts again on the return";
    clock.advance(0.1);
    ASSERT_EQ(distractedApps(), QStringList{chat});

    // Logged but left in front: within 30 s it is not logged, shown or heard again.
    workspace.activate(code);
    clock.advance(5);
    workspace.activate(chat);
    // 5 + 2 = 7 seconds after the entry: the grace period has run out again, but the cool-down
    // still holds.
    clock.advance(2);
    EXPECT_EQ(distractions().size(), 1);
    EXPECT_EQ(banner.shown.size(), 1);
    EXPECT_EQ(sounds.size(), 1);
    workspace.activate(code);
    clock.advance(21);
    workspace.activate(chat);
    // 5 + 2 + 21 + 2 = 30 seconds after the entry. The silent return at 7 seconds did not restart
    // the cool-down, or it would last until 37.
    clock.advance(2); // 30 s after it was logged
    EXPECT_EQ(distractions().size(), 2);
    EXPECT_EQ(banner.shown.size(), 2);
}

TEST_F(MonitorFixture, TheDistractionSoundFollowsBothSoundSwitches)
{
    struct Case {
        bool distractionSound;
        bool allSounds;
        bool heard;
    };
    // The sound needs both switches, so each is turned off once with the other left on.
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        preferences.setSoundOnDistraction(c.distractionSound);
        preferences.setSoundsEnabled(c.allSounds);
        sounds.clear();
        banner.shown.clear();
        // Slack is back about a second after it was last logged. Without clearing the cool-down,
        // the later rounds would show no banner and play no sound.
        monitor.reset();
        startSession(mode(AppRule::blockList, {chat}));
        workspace.activate(chat);
        clock.advance(1);
        // The banner is expected in each round: the switches silence the sound and nothing else.
        EXPECT_EQ(banner.shown.size(), 1) << c.distractionSound << c.allSounds;
        EXPECT_EQ(!sounds.isEmpty(), c.heard) << c.distractionSound << c.allSounds;
        blocker.restoreAll();
        // The next round's startSession() must not find Slack in front, as it is meant to be
        // judged by the activation that follows.
        workspace.activate(code);
    }
}

TEST_F(MonitorFixture, ABlockedPageStillOpenWhenTheNextSessionStartsIsHandledAgain)
{
    FocusMode reading = mode(AppRule::off, {});
    reading.blockedSites = {QStringLiteral("video.example")};
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://news.example/"));
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/a"));
    // The pause makes the monitor log the page and leave it open, which is how a blocked page can
    // still be there when the next session starts.
    monitor.setBlockingPausedUntil(clock.now().addSecs(60));
    startSession(reading);
    workspace.activate(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    ASSERT_EQ(distractions().size(), 1) << "logged and left open while paused";
    manager.end(false);
    monitor.reset();

    clock.advance(120); // the pause is over; the page is still in front
    // No activation follows and the clock stands still, so the page has to be found and closed by
    // the start of the session alone.
    startSession(reading);
    EXPECT_EQ(distractions().size(), 1) << "the new session's own distraction";
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{{QStringLiteral("https://news.example/")}}));
}

TEST_F(MonitorFixture, AppThatIsNotRunningIsLoggedWithoutABanner)
{
    startSession(mode(AppRule::blockList, {QStringLiteral("ghost")}));
    // Called directly, because the workspace has no such application to activate. The hiding that
    // follows finds nothing to hide.
    monitor.handleActivation(QStringLiteral("ghost"),
                             QStringLiteral("Ghost")); // gone before it could be hidden
    clock.advance(1);
    // The entry is made before the hiding is tried, so it stays. With no outcome to report, there
    // is neither banner nor sound.
    EXPECT_EQ(distractedApps(), QStringList{QStringLiteral("ghost")});
    EXPECT_TRUE(banner.shown.isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(MonitorFixture, SessionThatEndsWhileHidingGetsNoBanner)
{
    startSession(mode(AppRule::blockList, {chat}));
    workspace.activate(chat);
    // The session ends before the clock moves, so the outcome of the hiding comes in when there is
    // no session left to report it for.
    manager.end(true);
    clock.advance(1);
    EXPECT_TRUE(banner.shown.isEmpty());
    // The entry made at the activation survives in the archived session; only the announcement is
    // dropped.
    EXPECT_EQ(manager.archive().sessions.last().distractions.size(), 1);

    // A paused session judges nothing and stops the tab watch.
    blocker.restoreAll();
    monitor.reset();
    workspace.activate(code);
    FocusMode sitesMode = mode(AppRule::blockList, {chat});
    sitesMode.blockedSites = {QStringLiteral("video.example")};
    startSession(sitesMode);
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/"));
    workspace.activate(QStringLiteral("chromium"));
    ASSERT_TRUE(sites.watchedBrowser().has_value());
    manager.pause(PauseReason::user);
    // Any activation stops the watch at once, the browser's own included: a blocked page it
    // shows while paused stays open.
    workspace.activate(QStringLiteral("chromium"));
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/paused"));
    // Three seconds are more than the 1.5 that other tests give the watch to find a new tab, so a
    // watch still running would have closed it.
    clock.advance(3);
    EXPECT_TRUE(bridge.windows(QStringLiteral("chromium"))
                    .value(0)
                    .contains(QStringLiteral("https://video.example/paused")));
    workspace.activate(chat);
    clock.advance(3);
    // Slack is on this mode's block list, so only the pause keeps it visible.
    EXPECT_FALSE(workspace.isHidden(chat));
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    EXPECT_EQ(manager.currentSession()->distractions.size(), 1); // the website, before the pause
}

// The browser staying in front across a pause: its tabs are left alone while the session is
// paused and watched again once it resumes.
TEST_F(MonitorFixture, APauseStopsTheTabWatchUntilTheSessionResumes)
{
    FocusMode reading = mode(AppRule::off, {});
    reading.blockedSites = {QStringLiteral("video.example")};
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://news.example/"));
    startSession(reading);
    workspace.activate(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    ASSERT_TRUE(sites.watchedBrowser().has_value());

    ASSERT_TRUE(manager.pause(PauseReason::user));
    // No activation comes between the pause and this check: the pause itself ends the watch.
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/a"));
    clock.advance(5);
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{
                  {QStringLiteral("https://news.example/"), QStringLiteral("https://video.example/a")}}));
    EXPECT_TRUE(distractions().isEmpty());

    ASSERT_TRUE(manager.resume());
    // The browser never left the front, so no activation could restart the watch; the resume has
    // to do it.
    EXPECT_TRUE(sites.watchedBrowser().has_value());
    // Far less than the 1.5 seconds allowed elsewhere for a later poll, so the page that was
    // opened during the pause is dealt with right after the resume.
    clock.advance(0.1);
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{{QStringLiteral("https://news.example/")}}));
    EXPECT_EQ(distractions().size(), 1);
    EXPECT_EQ(banner.titles(), QStringList{QStringLiteral("video.example blocked")});
}

TEST_F(MonitorFixture, BlockedWebsitesBecomeDistractionsOfTheBrowser)
{
    FocusMode reading = mode(AppRule::off, {});
    reading.name = QStringLiteral("Reading");
    reading.blockedSites = {QStringLiteral("video.example")};
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://news.example/"));
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/a"));
    startSession(reading);
    workspace.activate(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    // The clock has not moved since the activation: the first look at the tabs is part of bringing
    // the browser to the front.
    ASSERT_EQ(distractions().size(), 1);
    const DistractionEvent event = distractions().first();
    // The browser is recorded as the application and the website goes into its own field.
    EXPECT_EQ(event.bundleIdentifier, QStringLiteral("chromium"));
    EXPECT_EQ(event.appName, QStringLiteral("Chromium"));
    EXPECT_EQ(event.site, QStringLiteral("video.example"));
    EXPECT_EQ(banner.titles(), QStringList{QStringLiteral("video.example blocked")});
    EXPECT_EQ(banner.shown.first().content.message,
              QStringLiteral("The tab was closed in Chromium. Your other tabs are untouched."));
    EXPECT_EQ(banner.shown.first().content.symbolName, QStringLiteral("hand.raised"));
    EXPECT_EQ(banner.shown.first().content.actionTitle, QStringLiteral("Pause blocking 5m"));
    EXPECT_EQ(sounds, QStringList{preferences.soundName(SoundEvent::distraction)});

    // Within 30 s the same website is closed again but recorded once.
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/b"));
    // Long enough for the watch to poll again and find the new tab. The cool-down limits what is
    // recorded; the page is closed all the same.
    clock.advance(1.5);
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")),
              (QList<QStringList>{{QStringLiteral("https://news.example/")}}));
    EXPECT_EQ(distractions().size(), 1);

    // While paused the page stays open and is only logged (the cool-down is per website).
    monitor.setBlockingPausedUntil(clock.now().addSecs(300));
    // Takes the website past its 30 second cool-down while leaving most of the 300 second pause to
    // run, so the next page is recorded but not closed.
    clock.advance(30);
    bridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://video.example/c"));
    clock.advance(1.5);
    EXPECT_EQ(distractions().size(), 2);
    EXPECT_EQ(banner.titles().last(), QStringLiteral("video.example is blocked"));
    EXPECT_EQ(banner.shown.last().content.message,
              QStringLiteral("Blocking is paused, so the page was left open and only logged."));
    EXPECT_EQ(bridge.windows(QStringLiteral("chromium")).first().last(),
              QStringLiteral("https://video.example/c"));
}

TEST_F(MonitorFixture, AnAppAlreadyInFrontIsJudgedWhenTheSessionStarts)
{
    workspace.activate(chat);
    startSession(mode(AppRule::blockList, {chat}));
    // No activation follows the start of the session, so the hiding can only come from the start
    // itself.
    clock.advance(0.25);
    EXPECT_TRUE(workspace.isHidden(chat));
    EXPECT_EQ(distractedApps(), QStringList{chat});
}

// One browser in front straight after another: the new one is watched from its first poll on,
// and the old watch, stopped, cannot end the new one when its own poll comes round.
TEST_F(MonitorFixture, ABrowserStraightAfterAnotherIsWatchedInItsPlace)
{
    const QString chromium = QStringLiteral("chromium");
    const QString firefox = QStringLiteral("firefox");
    const QString news = QStringLiteral("https://news.example/");
    FocusMode reading = mode(AppRule::off, {});
    reading.blockedSites = {QStringLiteral("video.example")};
    bridge.openTab(chromium, news);
    bridge.openTab(firefox, news);
    startSession(reading);
    workspace.activate(chromium, QStringLiteral("Chromium"));
    // Half a second puts the two browsers' polls out of step, so the old watch's next poll would
    // fall between those of the new one.
    clock.advance(0.5);
    ASSERT_TRUE(sites.watchedBrowser().has_value());
    ASSERT_EQ(sites.watchedBrowser()->bundleIdentifier, chromium);

    bridge.openTab(firefox, QStringLiteral("https://video.example/a"));
    workspace.activate(firefox, QStringLiteral("Firefox"));
    // Closed without moving the clock, so Firefox does not have to wait for its turn in a polling
    // interval.
    EXPECT_EQ(bridge.windows(firefox), (QList<QStringList>{{news}}));
    ASSERT_TRUE(sites.watchedBrowser().has_value());
    EXPECT_EQ(sites.watchedBrowser()->bundleIdentifier, firefox);

    // Gives the old watch time for several polls, any of which could end the new watch if it were
    // still alive.
    clock.advance(4.5);
    ASSERT_TRUE(sites.watchedBrowser().has_value());
    EXPECT_EQ(sites.watchedBrowser()->bundleIdentifier, firefox);
    bridge.openTab(firefox, QStringLiteral("https://video.example/b"));
    clock.advance(1.5);
    // A second page closed shows that Firefox is still being polled, and not merely still named as
    // the watched browser.
    EXPECT_EQ(bridge.windows(firefox), (QList<QStringList>{{news}}));
    EXPECT_EQ(bridge.windows(chromium), (QList<QStringList>{{news}}));
}

// The browser came to the front before its extension connected (just started, straight onto a
// blocked page): the first poll finds no extension and stops the watch, and nothing polls the
// browser while it waits. The extension connecting starts the watch again at once, with no
// other application coming to the front in between.
TEST_F(MonitorFixture, ABrowserInFrontIsWatchedOnceItsExtensionConnects)
{
    const QString chromium = QStringLiteral("chromium");
    const QString news = QStringLiteral("https://news.example/");
    FocusMode reading = mode(AppRule::off, {});
    reading.blockedSites = {QStringLiteral("video.example")};
    bridge.openTab(chromium, news);
    bridge.openTab(chromium, QStringLiteral("https://video.example/a"));
    // The tabs were opened first, so the blocked page is already waiting when the extension
    // connects.
    bridge.setConnected(chromium, false);
    startSession(reading);
    workspace.activate(chromium, QStringLiteral("Chromium"));
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    EXPECT_EQ(sites.access(chromium), BrowserAccess::denied);
    // Drops the request made by the failed first poll, so that any request counted after the 10
    // seconds would come from polling while waiting.
    bridge.clearRequests();
    clock.advance(10);
    EXPECT_TRUE(bridge.requests().isEmpty());

    bridge.setConnected(chromium, true);
    // From here to the banner check the clock stands still: connecting alone starts the watch,
    // grants access, closes the page and logs it.
    ASSERT_TRUE(sites.watchedBrowser().has_value());
    EXPECT_EQ(sites.watchedBrowser()->bundleIdentifier, chromium);
    EXPECT_EQ(sites.access(chromium), BrowserAccess::granted);
    EXPECT_EQ(bridge.windows(chromium), (QList<QStringList>{{news}}));
    EXPECT_EQ(distractions().size(), 1);
    EXPECT_EQ(banner.titles(), QStringList{QStringLiteral("video.example blocked")});

    // The extension going away and coming back while the browser stays in front.
    bridge.setConnected(chromium, false);
    // The watch notices the lost connection at its next poll, and this is long enough for one.
    clock.advance(1.5);
    EXPECT_FALSE(sites.watchedBrowser().has_value());
    bridge.openTab(chromium, QStringLiteral("https://video.example/b"));
    bridge.setConnected(chromium, true);
    EXPECT_EQ(bridge.windows(chromium), (QList<QStringList>{{news}}));

    // Another browser's extension connecting leaves the watch of the browser in front alone.
    bridge.setConnected(QStringLiteral("firefox"), true);
    ASSERT_TRUE(sites.watchedBrowser().has_value());
    EXPECT_EQ(sites.watchedBrowser()->bundleIdentifier, chromium);
}

// An extension connecting starts a watch only for the browser in front, during a running
// session whose mode blocks websites.
TEST_F(MonitorFixture, AConnectingExtensionIsWatchedOnlyInFrontDuringARunningSessionThatBlocksSites)
{
    // beforeConnecting runs once the browser is in front and before its extension connects, so it
    // changes just one of the conditions for a watch. closed says whether the blocked page should
    // be gone afterwards.
    struct Case {
        const char *name;
        QString browser;
        bool blocksSites;
        std::function<void()> beforeConnecting;
        bool closed;
    };
    // The browsers all differ, so tabs left open by one case do not turn up in the windows counted
    // by another.
    const QList<Case> cases = {
        {"in front", QStringLiteral("chromium"), true, [] {}, true},
        {"another app in front", QStringLiteral("google-chrome"), true, [this] { workspace.activate(code); },
         false},
        {"session paused", QStringLiteral("brave-browser"), true,
         [this] { ASSERT_TRUE(manager.pause(PauseReason::user)); }, false},
        {"session ended", QStringLiteral("microsoft-edge"), true,
         [this] {
             manager.end(false);
             monitor.reset();
         },
         false},
        {"no website blocked", QStringLiteral("vivaldi-stable"), false, [] {}, false},
    };
    for (const Case &c : cases) {
        FocusMode m = mode(AppRule::off, {});
        if (c.blocksSites)
            m.blockedSites = {QStringLiteral("video.example")};
        bridge.openTab(c.browser, QStringLiteral("https://news.example/"));
        bridge.openTab(c.browser, QStringLiteral("https://video.example/a"));
        bridge.setConnected(c.browser, false);
        startSession(m);
        workspace.activate(c.browser);
        c.beforeConnecting();
        bridge.setConnected(c.browser, true);
        // One tab left means that only the news page remains; two mean the blocked page was left
        // alone. value(0) gives an empty list if there is no window, so that case fails the check
        // instead of stopping the run.
        EXPECT_EQ(bridge.windows(c.browser).value(0).size(), c.closed ? 1 : 2) << c.name;

        // The "session ended" case has already ended its session, so there may be none left to
        // end.
        if (manager.currentSession())
            manager.end(false);
        monitor.reset();
        // Puts an unwatched application in front, so the next startSession() does not begin with
        // this case's browser there.
        workspace.activate(code);
    }
}
