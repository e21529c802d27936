// The workspace and the blocker against a real X server with a window manager and real
// windows. Run through tests/support/run-with-x11, which provides both.
#include "platform/linux/X11Workspace.h"

#include "BlockingTestSupport.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "blocking/AppBlocker.h"
#include "platform/fake/FakeBrowserBridge.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/SystemClock.h"
#include "testing/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace stillwick;
using Case = AppBlocker::HideOutcome::Case;

namespace {

// Real windows on a loaded machine can be slow to appear and change state.
constexpr int windowTimeoutMs = 15000;

// Returns the trimmed standard output, or an empty string when the program cannot be started or
// needs more than 20 s. The exit code is not looked at, so a caller sees a failure only as missing
// text. The wait blocks this thread without running its event loop.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A failed ASSERT leaves only this function, not its caller, and it is allowed here because the
// function returns void. The body must start with a key, as the group header and the type are put
// in front of it.
void writeEntry(const QString &fileName, const QByteArray &body)
{
    // The environment decides where this lands: applications under XDG_DATA_HOME, or under
    // ~/.local/share when that is not set.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/applications");
    QDir().mkpath(folder);
    ASSERT_TRUE(
        test::writeFile(folder + QLatin1Char('/') + fileName, "[Desktop Entry]\nType=Application\n" + body));
}

// Gives each test real windows in processes of their own and drives them from outside with xdotool
// and xprop, so the workspace under test sees ordinary X11 events. A window is known by the id
// text xdotool prints.
class X11Fixture : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the entries are in place before any test
    // creates an X11Workspace. An application's id is its file name without .desktop, such as
    // test.alpha.
    static void SetUpTestSuite()
    {
        // Four ways a window is tied to its application: StartupWMClass, the entry id against
        // WM_CLASS, the executable against Exec, and no entry at all (the WM_CLASS class).
        writeEntry(QStringLiteral("test.alpha.desktop"),
                   "Name=Alpha Test\nExec=alpha\nStartupWMClass=alpha\n");
        // Has no StartupWMClass: the file name beta is what matches the window.
        writeEntry(QStringLiteral("beta.desktop"), "Name=Beta Test\nExec=beta\n");
        // Delta needs an executable path of its own. The other windows share one program, so an
        // Exec naming that program would fit them as well.
        const QString copy = QDir::homePath() + QStringLiteral("/delta-window");
        // QFile::copy does not overwrite, so a copy left by an earlier run would make it fail.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QStringLiteral(STILLWICK_TEST_WINDOW), copy));
        // The id test.delta does not match the window's class delta, which leaves the Exec path as
        // the only link. The %u shows that arguments after the path do not disturb the match.
        writeEntry(QStringLiteral("test.delta.desktop"),
                   "Name=Delta Test\nExec=" + copy.toLocal8Bit() + " %u\n");
    }

    // The windows run until they are killed. One left over would be taken for a new window by the
    // next test, whose m_started begins empty.
    void TearDown() override
    {
        for (auto &process : m_windows) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Starts a window with WM_CLASS (instance, instance) and waits until it is managed.
    QString startWindow(const QString &instance,
                        const QString &program = QStringLiteral(STILLWICK_TEST_WINDOW))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes the window an X11 client even where the environment would have Qt choose another
        // platform.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, {QStringLiteral("-name"), instance, QStringLiteral("--class"), instance});
        EXPECT_TRUE(process->waitForStarted(5000));
        // Stored before the wait below, so TearDown ends the process even if its window never
        // appears.
        m_windows.push_back(std::move(process));
        // The new window: another of the same class may be there already.
        QString id;
        test::waitUntil(
            [&] {
                // The anchors make the search exact: alpha does not find a longer name containing
                // it. The search matches the instance part of WM_CLASS and can return several
                // windows, one id per line.
                const QStringList found =
                    run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--classname"), QLatin1Char('^') + instance + QLatin1Char('$')})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString &window : found) {
                    // Skips windows that earlier calls returned, so starting alpha twice gives two
                    // different ids.
                    if (!m_started.contains(window))
                        id = window;
                }
                return !id.isEmpty();
            },
            windowTimeoutMs);
        // After a timeout the id is empty, and the caller gets that empty string; it has to check
        // before using it as a window.
        m_started.append(id);
        return id;
    }

    // With --sync xdotool returns only once the window is active. The workspace in this process
    // may still have the change ahead of it, so tests wait for its signal or state as well.
    static void activate(const QString &window)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }

    static void minimize(const QString &window)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    }

    // The raw xprop text, in which callers look for Normal or Iconic. It is empty if the call
    // fails; the tests check that a state is present, so a failure does not pass for a match.
    static QString wmState(const QString &window)
    {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    }

    // Needed after each request to the window manager, which acts on its own time; gives false
    // when the state has not come within the timeout.
    bool waitForState(const QString &window, const char *state)
    {
        return test::waitUntil([&] { return wmState(window).contains(QLatin1String(state)); },
                               windowTimeoutMs);
    }

    // In order of starting, so back() is the latest window.
    std::vector<std::unique_ptr<QProcess>> m_windows;
    QStringList m_started;
};

} // namespace

TEST_F(X11Fixture, IsSupportedUnderAWindowManager)
{
    X11Workspace workspace;
    // Being supported goes with an empty reason, so a failure here prints why the desktop was
    // refused.
    EXPECT_TRUE(workspace.isSupported()) << workspace.unsupportedReason().toStdString();
    EXPECT_TRUE(workspace.unsupportedReason().isEmpty());
}

TEST_F(X11Fixture, FrontApplicationSwitchesAreReportedInOrder)
{
    X11Workspace workspace;
    const QString alpha = startWindow(QStringLiteral("alpha"));
    const QString beta = startWindow(QStringLiteral("beta"));
    const QString gamma = startWindow(QStringLiteral("gamma"));
    const QString delta =
        startWindow(QStringLiteral("delta"), QDir::homePath() + QStringLiteral("/delta-window"));
    ASSERT_FALSE(alpha.isEmpty());
    ASSERT_FALSE(delta.isEmpty());

    QList<RunningApplication> reported;
    QObject::connect(&workspace, &Workspace::applicationActivated,
                     [&](const RunningApplication &application) { reported.append(application); });
    int cleared = 0;
    QObject::connect(&workspace, &Workspace::frontApplicationCleared, [&] { ++cleared; });
    activate(alpha);
    // New windows may take the focus as they open and be reported in an order the test does not
    // control. Waiting for Alpha and then clearing the list gives a known start.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !reported.isEmpty() && reported.last().id == QStringLiteral("test.alpha"); },
        windowTimeoutMs));
    reported.clear();

    // Each switch is let through before the next: switches faster than the desktop reports
    // them are folded into the last one.
    for (const QString &window : {beta, gamma, delta, alpha, beta}) {
        // Each window in the list belongs to another application than the one before it, beginning
        // after Alpha, so each step must add a report.
        const qsizetype before = reported.size();
        activate(window);
        EXPECT_TRUE(test::waitUntil([&] { return reported.size() > before; }, windowTimeoutMs));
    }
    QStringList ids;
    for (const RunningApplication &application : reported)
        ids << application.id;
    // Covers the four ways of identifying a window: beta by entry id, gamma by its class,
    // test.delta by executable and test.alpha by StartupWMClass.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("test.delta"),
                                QStringLiteral("test.alpha"), QStringLiteral("beta")}));
    // openbox passes the focus through None at every switch: that is no "nothing in front".
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(reported.first().name, QStringLiteral("Beta Test"));
    // Without a desktop entry the class serves as both id and name.
    EXPECT_EQ(reported.at(1).name, QStringLiteral("gamma"));
    EXPECT_GT(reported.first().pid, 0);

    ASSERT_TRUE(workspace.frontmostApplication().has_value());
    EXPECT_EQ(workspace.frontmostApplication()->id, QStringLiteral("beta"));
    EXPECT_EQ(workspace.runningApplications(QStringLiteral("test.alpha")).size(), 1);
    EXPECT_TRUE(workspace.runningApplications(QStringLiteral("nothing.here")).isEmpty());
}

// With no window focused (the last one minimised here; a Wayland window taking the focus looks
// the same to X11) nothing is in front, and the application coming back is reported again.
TEST_F(X11Fixture, NoFocusedWindowMeansNoFrontApplication)
{
    X11Workspace workspace;
    const QString alpha = startWindow(QStringLiteral("alpha"));
    activate(alpha);
    // Alpha must already be in front before the handlers are connected, so its first activation is
    // not taken for the return tested below.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return workspace.frontmostApplication() &&
                   workspace.frontmostApplication()->id == QStringLiteral("test.alpha");
        },
        windowTimeoutMs));
    QList<RunningApplication> reported;
    QObject::connect(&workspace, &Workspace::applicationActivated,
                     [&](const RunningApplication &application) { reported.append(application); });
    int cleared = 0;
    QObject::connect(&workspace, &Workspace::frontApplicationCleared, [&] { ++cleared; });

    minimize(alpha);
    ASSERT_TRUE(waitForState(alpha, "Iconic"));
    // The counter is checked again after Alpha comes back, which shows that the return does not
    // add a second clearing.
    EXPECT_TRUE(test::waitUntil([&] { return cleared == 1; }, windowTimeoutMs));
    EXPECT_FALSE(workspace.frontmostApplication().has_value());

    activate(alpha);
    ASSERT_TRUE(test::waitUntil([&] { return !reported.isEmpty(); }, windowTimeoutMs));
    EXPECT_EQ(reported.first().id, QStringLiteral("test.alpha"));
    EXPECT_EQ(cleared, 1);
}

TEST_F(X11Fixture, HidesAForbiddenAppAndRestoresIt)
{
    X11Workspace workspace;
    SystemClock clock;
    AppBlocker blocker(workspace, clock);
    const QString alpha = startWindow(QStringLiteral("alpha"));
    const QString beta = startWindow(QStringLiteral("beta"));
    activate(alpha);

    // hide is a coroutine; waitFor runs the event loop until it is done, so the window's state can
    // be checked right after it.
    const auto result =
        QCoro::waitFor(blocker.hide(QStringLiteral("test.alpha"), QStringLiteral("Alpha Test"), clock.now()));
    // The number counts the hides of this application, not its windows; seven hides of a single
    // window further down give 1 to 6 before the blocker gives up.
    EXPECT_EQ(result.outcome, AppBlocker::HideOutcome::hidden(1));
    EXPECT_TRUE(workspace.isHidden(QStringLiteral("test.alpha")));
    EXPECT_TRUE(wmState(alpha).contains(QStringLiteral("Iconic"))) << wmState(alpha).toStdString();
    EXPECT_TRUE(wmState(beta).contains(QStringLiteral("Normal"))); // another app is untouched
    EXPECT_FALSE(workspace.isHidden(QStringLiteral("beta")));

    // Unlike hide, this is not awaited, so the checks after it have to wait for the window to
    // return.
    blocker.restoreAll();
    EXPECT_TRUE(waitForState(alpha, "Normal"));
    EXPECT_TRUE(
        test::waitUntil([&] { return !workspace.isHidden(QStringLiteral("test.alpha")); }, windowTimeoutMs));
    EXPECT_TRUE(wmState(beta).contains(QStringLiteral("Normal")));
}

// Two windows of one application; the user had minimised one before it was hidden. The end of
// the session shows again only the window Stillwick hid.
TEST_F(X11Fixture, RestoresOnlyTheWindowsItHid)
{
    X11Workspace workspace;
    SystemClock clock;
    AppBlocker blocker(workspace, clock);
    const QString mine = startWindow(QStringLiteral("alpha"));
    // In this test the user minimises mine, and the blocker hides theirs.
    const QString theirs = startWindow(QStringLiteral("alpha"));
    const QString beta = startWindow(QStringLiteral("beta"));
    ASSERT_NE(mine, theirs);
    ASSERT_EQ(workspace.runningApplications(QStringLiteral("test.alpha")).size(), 2);
    // Must have taken effect before hide looks at the windows, or both would be visible and both
    // would count as hidden by the blocker.
    minimize(mine);
    ASSERT_TRUE(waitForState(mine, "Iconic"));

    const auto result =
        QCoro::waitFor(blocker.hide(QStringLiteral("test.alpha"), QStringLiteral("Alpha Test"), clock.now()));
    // Still 1 with two windows, one of them minimised already: this is the first hide of the
    // application.
    EXPECT_EQ(result.outcome, AppBlocker::HideOutcome::hidden(1));
    EXPECT_TRUE(wmState(theirs).contains(QStringLiteral("Iconic")));

    blocker.restoreAll();
    EXPECT_TRUE(waitForState(theirs, "Normal"));
    EXPECT_TRUE(wmState(mine).contains(QStringLiteral("Iconic"))) << wmState(mine).toStdString();

    // A window the user brought back and minimised again is theirs again, too.
    ASSERT_EQ(
        QCoro::waitFor(blocker.hide(QStringLiteral("test.alpha"), QStringLiteral("Alpha Test"), clock.now()))
            .outcome.kind,
        Case::hidden);
    // Bringing the window back ends the blocker's claim on it, so the second minimise is the
    // user's own and restoreAll must leave it alone.
    activate(theirs);
    ASSERT_TRUE(waitForState(theirs, "Normal"));
    minimize(theirs);
    ASSERT_TRUE(waitForState(theirs, "Iconic"));
    blocker.restoreAll();
    activate(beta); // the window manager has handled everything sent before
    // No change is expected here, so there is no state to wait for; a wrongly restored window
    // would show as Normal by now.
    EXPECT_TRUE(wmState(theirs).contains(QStringLiteral("Iconic"))) << wmState(theirs).toStdString();
    EXPECT_TRUE(wmState(mine).contains(QStringLiteral("Iconic"))) << wmState(mine).toStdString();
}

// The first six hides succeed and are counted 1 to 6; the seventh gives up on the application. The
// count belongs to one application, so Beta can still be hidden and starts at 1.
TEST_F(X11Fixture, SevenRapidHidesGiveUpOnTheApp)
{
    X11Workspace workspace;
    SystemClock clock;
    AppBlocker blocker(workspace, clock);
    const QString alpha = startWindow(QStringLiteral("alpha"));
    const QString beta = startWindow(QStringLiteral("beta"));

    QList<AppBlocker::HideOutcome> outcomes;
    for (int i = 0; i < 7; ++i) {
        activate(alpha); // it keeps coming back
        // The window has to be visible again before the next round, or hide would have nothing to
        // hide.
        ASSERT_TRUE(waitForState(alpha, "Normal"));
        outcomes << QCoro::waitFor(
                        blocker.hide(QStringLiteral("test.alpha"), QStringLiteral("Alpha Test"), clock.now()))
                        .outcome;
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(outcomes.at(i), AppBlocker::HideOutcome::hidden(i + 1)) << i;
    EXPECT_EQ(outcomes.at(6).kind, Case::surrendered);
    EXPECT_TRUE(wmState(alpha).contains(QStringLiteral("Normal"))); // given up: left in sight
    EXPECT_TRUE(wmState(beta).contains(QStringLiteral("Normal")));

    // Another application is still hidden as usual.
    const auto other =
        QCoro::waitFor(blocker.hide(QStringLiteral("beta"), QStringLiteral("Beta Test"), clock.now()));
    EXPECT_EQ(other.outcome, AppBlocker::HideOutcome::hidden(1));

    blocker.restoreAll();
    EXPECT_TRUE(waitForState(beta, "Normal"));
    // Restoring also forgets which applications were given up.
    EXPECT_TRUE(blocker.stormGuard().surrendered.isEmpty());
}

// The monitor on the real workspace, with the clock the test chooses.
struct X11Desktop {
    // Held in a base class because the rig's constructor needs both objects: bases are built in
    // the order they are listed and before any member of the derived struct.
    X11Workspace workspace;
    FakeBrowserBridge bridge;
};
// X11Desktop has to stay the first base; the other way round, MonitorRig would get a workspace and
// a bridge that are not built yet.
struct X11MonitorRig : X11Desktop, test::MonitorRig {
    explicit X11MonitorRig(Clock &clock) : test::MonitorRig(workspace, bridge, clock) {}

    // A focus session whose mode blocks Alpha, hiding it or only logging it.
    void startSession(bool hide)
    {
        FocusMode mode = test::mode(QStringLiteral("Deep work"));
        mode.rule = AppRule::blockList;
        mode.apps = {QStringLiteral("test.alpha")};
        mode.hidesBlockedApps = hide;
        // The qualified name is required, as the function declared here hides the base's
        // startSession, which takes a mode.
        test::MonitorRig::startSession(mode);
    }
};

TEST_F(X11Fixture, FocusSessionHidesABlockedAppWhenItComesToTheFront)
{
    SystemClock clock;
    X11MonitorRig rig(clock);
    const QString alpha = startWindow(QStringLiteral("alpha"));
    const QString beta = startWindow(QStringLiteral("beta"));
    // An allowed application is in front when the session starts, so the one distraction counted
    // below comes from the switch to Alpha.
    activate(beta);
    rig.startSession(true);

    activate(alpha);
    EXPECT_TRUE(waitForState(alpha, "Iconic"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return rig.banner.titles.contains(QStringLiteral("Alpha Test hidden")); }, windowTimeoutMs));
    ASSERT_EQ(rig.distractions(), 1);
    EXPECT_EQ(rig.manager.currentSession()->distractions.first().bundleIdentifier,
              QStringLiteral("test.alpha"));
    EXPECT_TRUE(wmState(beta).contains(QStringLiteral("Normal")));

    // The end of the session shows it again.
    rig.manager.end(false);
    rig.blocker.restoreAll();
    // The monitor goes before the wait below, so it has no part in what happens when Alpha is
    // shown again.
    rig.monitor.reset();
    EXPECT_TRUE(waitForState(alpha, "Normal"));
}

// Alpha hidden as it opens leaves no window focused; opened again, it is seen and hidden again.
TEST_F(X11Fixture, AHiddenAppOpenedAgainIsHiddenAgain)
{
    SystemClock clock;
    X11MonitorRig rig(clock);
    // The session is running before Alpha exists, so its very first window is hidden.
    rig.startSession(true);
    const QString alpha = startWindow(QStringLiteral("alpha")); // openbox gives a new window the focus
    ASSERT_TRUE(waitForState(alpha, "Iconic"));
    // Wait for the workspace to see the empty desktop. Only then is opening Alpha again a change
    // from nothing to an application, which is the case tested here.
    ASSERT_TRUE(
        test::waitUntil([&] { return !rig.workspace.frontmostApplication().has_value(); }, windowTimeoutMs));

    activate(alpha);
    // activate has waited for Alpha to be active, so Iconic after it means a second hide, not the
    // first one still showing.
    EXPECT_TRUE(waitForState(alpha, "Iconic"));
    EXPECT_EQ(rig.distractions(), 1); // again within the cool-down: hidden silently
    EXPECT_EQ(rig.banner.titles, QStringList{QStringLiteral("Alpha Test hidden")});
}

// A distraction waiting out its grace period, then the focus goes where X11 cannot see: nothing
// is logged for it.
TEST_F(X11Fixture, NoFocusedWindowEndsTheGracePeriod)
{
    // Only the grace period runs on this clock; windows and X11 events take real time. However
    // slow the desktop is, the period cannot run out before the test advances it.
    FakeClock clock;
    X11MonitorRig rig(clock);
    QStringList reported;
    QObject::connect(&rig.workspace, &Workspace::applicationActivated,
                     [&](const RunningApplication &application) { reported.append(application.id); });
    const QString alpha = startWindow(QStringLiteral("alpha"));
    activate(alpha);
    ASSERT_TRUE(
        test::waitUntil([&] { return reported.contains(QStringLiteral("test.alpha")); }, windowTimeoutMs));
    rig.startSession(false); // Alpha in front: its grace period starts

    minimize(alpha);
    // The workspace must have noticed the lost focus before the clock moves, or the period would
    // end with Alpha still in front and be logged.
    EXPECT_TRUE(
        test::waitUntil([&] { return !rig.workspace.frontmostApplication().has_value(); }, windowTimeoutMs));
    // Goes a minute past the end of the period, so a timer still pending would have fired.
    clock.advance(rig.preferences.distractionGracePeriod() + 60);
    EXPECT_EQ(rig.distractions(), 0);
    EXPECT_TRUE(rig.banner.titles.isEmpty());
}

// Uses no fixture, as it needs no windows. The variables belong to the whole process, so they must
// be put back for the tests that run after it.
TEST(X11WorkspaceWithoutDisplay, IsUnsupportedWithAReason)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    // With DISPLAY unset and this one set, the environment looks like a Wayland session without
    // X11, and the reason has to mention that.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    {
        // The inner block ends the workspace's life before the variables are restored.
        X11Workspace workspace;
        EXPECT_FALSE(workspace.isSupported());
        EXPECT_TRUE(workspace.unsupportedReason().contains(QStringLiteral("Wayland")));
        EXPECT_FALSE(workspace.frontmostApplication().has_value());
        EXPECT_TRUE(workspace.runningApplications(QStringLiteral("beta")).isEmpty());
        workspace.hide(QStringLiteral("beta")); // does nothing, and does not crash
        EXPECT_FALSE(workspace.isHidden(QStringLiteral("beta")));
    }
    qputenv("DISPLAY", display);
    // qgetenv gives an empty array for an unset variable, so empty is put back as unset; otherwise
    // later tests would find an empty WAYLAND_DISPLAY where there was none.
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", wayland);
}

// An application starting or quitting is announced, so a list of running applications can
// follow without waiting for a change of focus.
TEST_F(X11Fixture, ApplicationsStartingAndQuittingAreAnnounced)
{
    X11Workspace workspace;
    int announced = 0;
    QObject::connect(&workspace, &Workspace::applicationsChanged, [&] { ++announced; });
    ASSERT_FALSE(startWindow(QStringLiteral("gamma")).isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return announced > 0; }, windowTimeoutMs));
    EXPECT_EQ(workspace.runningApplications(QStringLiteral("gamma")).size(), 1);

    // Set back to zero so that announcements of the start do not count for the quit.
    announced = 0;
    // The latest window is gamma's, the only one started in this test.
    m_windows.back()->kill();
    m_windows.back()->waitForFinished(5000);
    // Waits for both together, as an announcement by itself does not show that gamma has left the
    // list.
    EXPECT_TRUE(test::waitUntil(
        [&] { return announced > 0 && workspace.runningApplications(QStringLiteral("gamma")).isEmpty(); },
        windowTimeoutMs));
}

TEST_F(X11Fixture, ListsEachApplicationOnceWithWhetherItIsHidden)
{
    X11Workspace workspace;
    SystemClock clock;
    AppBlocker blocker(workspace, clock);
    const QString alpha = startWindow(QStringLiteral("alpha"));
    // A second process of the same application. runningApplications would list both, while
    // applications() must fold them into one entry.
    startWindow(QStringLiteral("alpha"));
    const QString beta = startWindow(QStringLiteral("beta"));
    activate(beta);

    // Asks the workspace anew at each call, so the hidden flag is current before and after the
    // hide; the entry is returned as a copy and is empty if the id is not listed.
    const auto entry = [&](const QString &id) -> std::optional<WorkspaceApplication> {
        for (const WorkspaceApplication &application : workspace.applications()) {
            if (application.application.id == id)
                return application;
        }
        return std::nullopt;
    };
    QStringList ids;
    for (const WorkspaceApplication &application : workspace.applications())
        ids << application.application.id;
    EXPECT_EQ(ids.count(QStringLiteral("test.alpha")), 1) << ids.join(QLatin1Char(',')).toStdString();
    // Stops the test here when the entry is missing, as the lines below read through the optional.
    ASSERT_TRUE(entry(QStringLiteral("test.alpha")));
    EXPECT_EQ(entry(QStringLiteral("test.alpha"))->application.name, QStringLiteral("Alpha Test"));
    EXPECT_TRUE(entry(QStringLiteral("test.alpha"))->regular);
    EXPECT_FALSE(entry(QStringLiteral("test.alpha"))->hidden);

    const auto result =
        QCoro::waitFor(blocker.hide(QStringLiteral("test.alpha"), QStringLiteral("Alpha Test"), clock.now()));
    EXPECT_EQ(result.outcome.kind, Case::hidden);
    EXPECT_TRUE(entry(QStringLiteral("test.alpha"))->hidden);
    // Hiding one application must not mark another as hidden.
    EXPECT_FALSE(entry(QStringLiteral("beta"))->hidden);
    blocker.restoreAll();
    EXPECT_TRUE(waitForState(alpha, "Normal"));
}
