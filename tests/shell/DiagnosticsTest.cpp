/*
 * Runs the diagnostics against a hub made of fakes and compares the rows, the summary, the report
 * and the fixes with the expected texts. The fixture builds the hub and hands the diagnostics two
 * hooks that read its own engineResults and artwork; a test sets up the fakes or those fields,
 * calls runAll(), and looks a row up by title with item(). Time stands on a fake clock that
 * runAll() pushes forward until the run is over. A test that builds the hub anew has to install
 * both hooks again. The DiagnosticsRules tests call static functions directly, without a hub.
 */
#include "shell/Diagnostics.h"

#include "FullFileSystem.h"
#include "HubFixture.h"
#include "TestSupport.h"
#include "blocking/BlockPolicy.h"
#include "blocking/InstalledApps.h"
#include "blocking/SupportedBrowser.h"
#include "platform/Paths.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/SoundPlayer.h"
#include "testing/Fixtures.h"
#include "testing/TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

using S = DiagnosticStatus;

class DiagnosticsTest : public ::testing::Test {
protected:
    DiagnosticsTest()
    {
        hub.build();
        // Both hooks capture the fixture and read the field when a run calls them, so a test can
        // assign engineResults or artwork after this point without installing the hook again.
        diagnostics().runSelfCheck = [this] { return engineResults; };
        diagnostics().trayArtwork = [this] { return artwork; };
    }

    Diagnostics &diagnostics() { return hub.hub().diagnostics(); }

    // Runs every check: the fake clock moves the hiding test's waits, real events finish the
    // scan of the installed applications.
    QList<DiagnosticItem> runAll()
    {
        // Started rather than awaited: the hiding check waits on the fake clock, which moves in
        // the loop below, so awaiting here would not come to an end.
        const auto outcome = test::start(diagnostics().runAll());
        const bool finished = test::waitUntil([&] {
            // The clock stops moving once the run is done, so now() is still the time at which it
            // finished; the test of lastRun() relies on that.
            if (!outcome->done)
                hub.fakes.clock.advance(0.05);
            return outcome->done;
        });
        EXPECT_TRUE(finished);
        return diagnostics().items();
    }

    DiagnosticItem item(const QString &title)
    {
        // Takes the first row with this title. Browser rows carry the browser's name in the title,
        // so "Website blocking" alone is there only while no browser runs.
        for (const DiagnosticItem &i : diagnostics().items()) {
            if (i.title == title)
                return i;
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return {};
    }

    test::Hub hub;
    QList<Diagnostics::EngineResult> engineResults{{QStringLiteral("a"), true}, {QStringLiteral("b"), true}};
    Diagnostics::TrayArtwork artwork{true, true, true, true};
};

TEST_F(DiagnosticsTest, ARunPublishesNineItemsInCheckOrderThenItsTime)
{
    int changes = 0;
    QObject::connect(&diagnostics(), &Diagnostics::itemsChanged, [&] { ++changes; });
    const QList<DiagnosticItem> result = runAll();
    QStringList titles;
    for (const DiagnosticItem &i : result)
        titles.append(i.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Session engine"), QStringLiteral("History file"),
                                   QStringLiteral("Notifications"), QStringLiteral("Website blocking"),
                                   QStringLiteral("Hiding apps"), QStringLiteral("Sounds"),
                                   QStringLiteral("Installed apps"), QStringLiteral("Menu bar icon"),
                                   QStringLiteral("Verdale")}));
    // Emptied once, then one change per item as it arrives.
    EXPECT_EQ(changes, 10);
    EXPECT_FALSE(diagnostics().isRunning());
    EXPECT_EQ(diagnostics().lastRun(), hub.fakes.clock.now());
    EXPECT_EQ(item(QStringLiteral("Session engine")).detail, QStringLiteral("2 internal checks passed"));
    EXPECT_EQ(item(QStringLiteral("History file")).detail,
              QStringLiteral("Writable \u00b7 0 sessions stored"));
    // With no browser running, one skipped row stands for the whole blocking check, which keeps
    // the count at nine.
    EXPECT_EQ(item(QStringLiteral("Website blocking")),
              (DiagnosticItem{
                  QStringLiteral("Website blocking"), S::skipped,
                  QStringLiteral("No supported browser is running. Open Firefox or Chrome and run again."),
                  std::nullopt}));
    EXPECT_EQ(item(QStringLiteral("Verdale")).status, S::skipped);
    // The probe file went again.
    EXPECT_FALSE(QFile::exists(QFileInfo(hub.home.historyPath()).path() + QStringLiteral("/.write-probe")));
}

TEST_F(DiagnosticsTest, TheHistoryRowFailsOnAFullDiskAndAfterAFailedSaveUntilOneSucceeds)
{
    const QString folder = QFileInfo(hub.home.historyPath()).path();
    test::FullFileSystem disk(folder, 64);
    // Where a small file system cannot be set up, the test is skipped with the reason instead of
    // failing.
    if (const std::optional<QString> &why = disk.unavailable())
        GTEST_SKIP() << why->toStdString();
    disk.fill();
    // The probe's two bytes fit in a buffer; only the flush finds the disk full.
    runAll();
    EXPECT_EQ(item(QStringLiteral("History file")),
              (DiagnosticItem{QStringLiteral("History file"), S::failed,
                              QStringLiteral("Cannot write to ") + folder +
                                  QStringLiteral(": No space left on device"),
                              std::nullopt}));
    // The failed probe has to clean up after itself, and no history has been written yet, so the
    // folder holds no file at all.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << "the probe leaves nothing";

    // Starting a session makes the hub save, and on the full disk that save fails. The row now
    // gives the save's error instead of the probe's, although the disk is as full as before.
    hub.hub().sessions().start(test::mode(QStringLiteral("Work")));
    runAll();
    EXPECT_EQ(item(QStringLiteral("History file")),
              (DiagnosticItem{QStringLiteral("History file"), S::failed,
                              QStringLiteral("The last save failed: cannot write ") + hub.home.historyPath() +
                                  QStringLiteral(": No space left on device \u2014 Stillwick keeps trying"),
                              std::nullopt}));

    // Room alone does not bring the save about: the retry waits on the fake clock, so the clock is
    // moved by the retry interval before the next run.
    disk.makeRoom();
    hub.fakes.clock.advance(SessionManager::saveRetryInterval);
    runAll();
    EXPECT_EQ(item(QStringLiteral("History file")).status, S::passed);
    EXPECT_EQ(item(QStringLiteral("History file")).detail,
              QStringLiteral("Writable \u00b7 1 session stored"));
}

// A history cut short (a disk that filled while another program copied it) does not decode: it
// is set aside and the run starts a new one. The row says so and where the old one is.
TEST_F(DiagnosticsTest, TheHistoryRowSaysWhereAnUnreadableHistoryWasSetAside)
{
    // The fixture has already built a hub, so it is taken down before the damaged file is written;
    // the next build then meets that file as it starts.
    hub.destroy();
    const QByteArray whole = test::readFile(test::dataFile(QStringLiteral("history-format.json")));
    // Makes sure the sample is long enough to be cut. Half of a JSON document lacks its closing
    // brackets, so the file below cannot decode.
    ASSERT_GT(whole.size(), 100);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(hub.home.historyPath()).path()));
    ASSERT_TRUE(test::writeFile(hub.home.historyPath(), whole.left(whole.size() / 2)));
    hub.build();
    // The hooks set in the constructor belonged to the hub that was destroyed, so the new one
    // needs them again.
    diagnostics().runSelfCheck = [this] { return engineResults; };
    diagnostics().trayArtwork = [this] { return artwork; };
    // Gives the fresh history its one session, which the row counts at the end of its detail.
    hub.hub().sessions().start(test::mode(QStringLiteral("Work")));

    runAll();
    const QString folder = QFileInfo(hub.home.historyPath()).path();
    const QStringList aside = QDir(folder).entryList({QStringLiteral("history.corrupt-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // Setting a file aside must not alter it: the bytes are the very half that was written.
    EXPECT_EQ(test::readFile(folder + QLatin1Char('/') + aside.first()), whole.left(whole.size() / 2));
    EXPECT_EQ(item(QStringLiteral("History file")),
              (DiagnosticItem{QStringLiteral("History file"), S::needsAttention,
                              QStringLiteral("The history could not be read and was set aside as ") + folder +
                                  QLatin1Char('/') + aside.first() +
                                  QStringLiteral("; this run started a new one \u00b7 Writable \u00b7 1 "
                                                 "session stored"),
                              std::nullopt}));

    // The next start finds the new history and nothing set aside.
    hub.build();
    diagnostics().runSelfCheck = [this] { return engineResults; };
    diagnostics().trayArtwork = [this] { return artwork; };
    runAll();
    // Still 1 session: it was read back from the file the earlier run saved, which shows that the
    // new history decodes.
    EXPECT_EQ(item(QStringLiteral("History file")),
              (DiagnosticItem{QStringLiteral("History file"), S::passed,
                              QStringLiteral("Writable \u00b7 1 session stored"), std::nullopt}));
}

// A history that cannot be read at all is left alone and this run's sessions are kept aside:
// the row fails and says where they are.
TEST_F(DiagnosticsTest, TheHistoryRowFailsWhileTheHistoryCannotBeLoaded)
{
    hub.destroy();
    ASSERT_TRUE(QDir().mkpath(hub.home.historyPath())); // a folder where the file should be
    hub.build();
    diagnostics().runSelfCheck = [this] { return engineResults; };
    diagnostics().trayArtwork = [this] { return artwork; };
    hub.hub().sessions().start(test::mode(QStringLiteral("Work")));
    // Also makes the dereference of unsavedRunFile() further down valid.
    ASSERT_TRUE(hub.hub().sessions().unsavedRunFile());

    runAll();
    const DiagnosticItem history = item(QStringLiteral("History file"));
    // Failed, not needsAttention as for a history set aside: here the file stays in place and the
    // sessions of this run go elsewhere.
    EXPECT_EQ(history.status, S::failed);
    EXPECT_TRUE(
        history.detail.startsWith(QStringLiteral("The history could not be loaded and is left as it is: ") +
                                  hub.hub().sessions().loadError()->message))
        << history.detail.toStdString();
    EXPECT_TRUE(history.detail.endsWith(QStringLiteral(" \u00b7 this run's sessions are kept in ") +
                                        *hub.hub().sessions().unsavedRunFile()))
        << history.detail.toStdString();
}

TEST_F(DiagnosticsTest, ASecondRunWhileOneIsUnderWayChangesNothing)
{
    // Gives the hiding check an app to try. Without one it has nothing to wait for, and the run
    // might be over before the second call.
    hub.fakes.workspace.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    const auto first = test::start(diagnostics().runAll());
    ASSERT_TRUE(diagnostics().isRunning()); // waiting on the hide test's clock
    // A copy of the rows published so far, to show that the second call neither empties nor
    // extends the list.
    const QList<DiagnosticItem> sofar = diagnostics().items();
    const auto second = test::start(diagnostics().runAll());
    EXPECT_TRUE(second->done);
    EXPECT_EQ(diagnostics().items(), sofar);
    EXPECT_TRUE(diagnostics().isRunning());
    EXPECT_FALSE(diagnostics().lastRun());
    test::waitUntil([&] {
        hub.fakes.clock.advance(0.05);
        return first->done;
    });
    EXPECT_EQ(diagnostics().items().size(), 9);
}

TEST_F(DiagnosticsTest, TheEngineItemNamesTheFirstThreeFailures)
{
    struct Case {
        QList<Diagnostics::EngineResult> results;
        DiagnosticStatus status;
        QString detail;
    };
    const auto r = [](const char *name, bool passed) {
        return Diagnostics::EngineResult{QString::fromLatin1(name), passed};
    };
    // In the last case a, c, d, e and f fail, which gives 5 of 6, but the names stop after the
    // third: a; c; d. An empty list counts as a pass with 0 checks.
    const QList<Case> cases{
        {{}, S::passed, QStringLiteral("0 internal checks passed")},
        {{r("a", true), r("b", false)}, S::failed, QStringLiteral("1 of 2 failed: b")},
        {{r("a", false), r("b", true), r("c", false), r("d", false), r("e", false), r("f", false)},
         S::failed,
         QStringLiteral("5 of 6 failed: a; c; d")},
    };
    for (const Case &c : cases) {
        engineResults = c.results;
        runAll();
        EXPECT_EQ(item(QStringLiteral("Session engine")).status, c.status);
        EXPECT_EQ(item(QStringLiteral("Session engine")).detail, c.detail);
    }
}

TEST_F(DiagnosticsTest, AHistoryFolderThatCannotBeWrittenFailsWithTheReason)
{
    // A folder in the probe's place cannot be opened as a file, even by root.
    const QString folder = QFileInfo(hub.home.historyPath()).path();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.write-probe")));
    runAll();
    const DiagnosticItem history = item(QStringLiteral("History file"));
    EXPECT_EQ(history.status, S::failed);
    EXPECT_TRUE(history.detail.startsWith(QStringLiteral("Cannot write to ") + folder + QStringLiteral(": ")))
        << history.detail.toStdString();
}

TEST_F(DiagnosticsTest, NotificationsPassWithAServiceAndWithoutOneSayThatOneIsNeeded)
{
    struct Case {
        bool available;
        bool settingsKnown;
        DiagnosticItem expected;
    };
    const QString title = QStringLiteral("Notifications");
    // Not a permission the user could give: no settings pane starts a service.
    const QString noService = QStringLiteral(
        "No notification service is running, so session-end alerts show in the app's own banner. "
        "A notification service is needed: start your desktop's, or one such as dunst.");
    // The last two cases differ only in settingsKnown and expect the same row: knowing a settings
    // pane does not change what is missing, and neither row offers a fix.
    const QList<Case> cases{
        {true,
         true,
         {title, S::passed, QStringLiteral("Allowed \u2014 session-end alerts will appear"), std::nullopt}},
        {false, true, {title, S::failed, noService, std::nullopt}},
        {false, false, {title, S::failed, noService, std::nullopt}},
    };
    for (const Case &c : cases) {
        hub.fakes.notifications.setCapabilities({c.available, c.available, QString()});
        hub.fakes.notifications.setSettingsKnown(c.settingsKnown);
        // Built anew in each round so that the hub starts with the capabilities just set, which
        // also means installing the hooks again.
        hub.build();
        diagnostics().runSelfCheck = [this] { return engineResults; };
        diagnostics().trayArtwork = [this] { return artwork; };
        runAll();
        EXPECT_EQ(item(title), c.expected);
        // A needsAttention row would turn the summary into a request for permission, so this
        // guards the choice of failed.
        EXPECT_NE(Diagnostics::summary(diagnostics().items()),
                  QStringLiteral("1 thing needs your permission"));
    }
}

TEST_F(DiagnosticsTest, EachRunningBrowserGetsItsItemInTableOrder)
{
    const SupportedBrowser chromium = SupportedBrowser::all().at(0);
    const SupportedBrowser firefox = SupportedBrowser::all().constLast();
    // Firefox is set up first, yet its row comes second: the order follows
    // SupportedBrowser::all(), not the order of arrival.
    hub.fakes.browserBridge.setConnected(firefox.bundleIdentifier, false);
    hub.fakes.browserBridge.openTab(chromium.bundleIdentifier, QStringLiteral("https://example.com/"));
    runAll();
    const QString prefix = QStringLiteral("Website blocking \u00b7 ");
    // Index 3 follows the engine, history and notification rows. Two browser rows replace the
    // single skipped one, so the total is 9 - 1 + 2 = 10.
    EXPECT_EQ(diagnostics().items().at(3),
              (DiagnosticItem{prefix + chromium.name, S::passed,
                              QStringLiteral("Allowed \u2014 reading its front tab"), std::nullopt}));
    EXPECT_EQ(diagnostics().items().at(4),
              (DiagnosticItem{prefix + firefox.name, S::needsAttention,
                              QStringLiteral("Stillwick's extension is not connected in ") + firefox.name +
                                  QStringLiteral(", so its tabs cannot be blocked."),
                              DiagnosticFix::openAutomationSettings}));
    EXPECT_EQ(diagnostics().items().size(), 10);
}

TEST_F(DiagnosticsTest, BrowserAnswersBecomeTheirStatus)
{
    const SupportedBrowser browser = SupportedBrowser::all().at(0);
    const QString title = QStringLiteral("Website blocking \u00b7 ") + browser.name;
    struct Case {
        BrowserReply::Error error;
        DiagnosticItem expected;
    };
    // noSuchTarget passes: the browser may be read, there is just no window open at the moment. Of
    // these errors, failed is the one that offers a fix.
    const QList<Case> cases{
        {BrowserReply::Error::unsupported,
         {title, S::failed,
          browser.name +
              QStringLiteral(" has no extension support \u2014 its tabs cannot be watched at all."),
          std::nullopt}},
        {BrowserReply::Error::notRunning,
         {title, S::skipped,
          browser.name + QStringLiteral(" isn't actually running \u2014 open it and run again"),
          std::nullopt}},
        {BrowserReply::Error::failed,
         {title, S::needsAttention,
          QStringLiteral("No answer from ") + browser.name +
              QStringLiteral(". Run again with a window open."),
          DiagnosticFix::openAutomationSettings}},
        {BrowserReply::Error::noSuchTarget,
         {title, S::passed, QStringLiteral("Allowed \u2014 no window open to read right now"), std::nullopt}},
    };
    for (const Case &c : cases) {
        hub.fakes.browserBridge.setRunning(browser.bundleIdentifier, true);
        hub.fakes.browserBridge.failNext(browser.bundleIdentifier, c.error);
        runAll();
        EXPECT_EQ(item(title), c.expected);
    }
}

TEST_F(DiagnosticsTest, TheHidingTestHidesASpareAppAndShowsItAgain)
{
    FakeWorkspace &desktop = hub.fakes.workspace;
    // The first three launches are apps the check must pass over: Stillwick itself, a protected
    // one and one in the background. Terminal is passed over as the active app, which leaves Text
    // Editor as the spare one.
    desktop.launch(QString::fromLatin1(Paths::applicationId), QStringLiteral("Stillwick"));
    desktop.launch(BlockPolicy::protectedBundleIDs.first(), QStringLiteral("Shell"));
    desktop.launch(QStringLiteral("daemon"), QStringLiteral("Daemon"));
    desktop.setBackground(QStringLiteral("daemon"), true);
    desktop.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    desktop.activate(QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"));
    runAll();
    EXPECT_EQ(item(QStringLiteral("Hiding apps")),
              (DiagnosticItem{QStringLiteral("Hiding apps"), S::passed,
                              QStringLiteral("Hid Text Editor and restored it"), std::nullopt}));
    // Ending up visible would also be true had nothing happened; the count of 1 shows that the app
    // really was hidden in between.
    EXPECT_EQ(desktop.hideCount(QStringLiteral("org.gnome.TextEditor")), 1);
    EXPECT_FALSE(desktop.isHidden(QStringLiteral("org.gnome.TextEditor")));
    EXPECT_EQ(desktop.hideCount(QStringLiteral("org.gnome.Terminal")), 0);
}

TEST_F(DiagnosticsTest, HidingOutcomesAndADesktopWithoutHiding)
{
    FakeWorkspace &desktop = hub.fakes.workspace;
    const QString editor = QStringLiteral("org.gnome.TextEditor");
    runAll();
    EXPECT_EQ(item(QStringLiteral("Hiding apps")).detail,
              QStringLiteral("No spare app to test with. Open another app and run again."));

    desktop.launch(editor, QStringLiteral("Text Editor"));
    desktop.refuseHides(editor, 2);
    runAll();
    EXPECT_EQ(item(QStringLiteral("Hiding apps")),
              (DiagnosticItem{QStringLiteral("Hiding apps"), S::failed,
                              QStringLiteral("The desktop refused to hide Text Editor"), std::nullopt}));

    // The editor is still running, so a target exists; the row is skipped because the desktop
    // cannot hide, and the reason is passed on in the detail.
    desktop.setUnsupported(QStringLiteral("this is a Wayland session without X11"));
    runAll();
    EXPECT_EQ(item(QStringLiteral("Hiding apps")),
              (DiagnosticItem{QStringLiteral("Hiding apps"), S::skipped,
                              QStringLiteral("Hiding is off: this is a Wayland session without X11"),
                              std::nullopt}));
}

TEST_F(DiagnosticsTest, TheSoundPlaysEvenWhenSoundsAreOff)
{
    const QString name = hub.hub().preferences().soundName(SoundEvent::sessionEnd);
    ASSERT_TRUE(SoundPlayer::availableSoundNames().contains(name));
    runAll();
    EXPECT_EQ(item(QStringLiteral("Sounds")).detail,
              QStringLiteral("Played ") + name + QStringLiteral(" \u2014 you should have just heard it"));

    hub.hub().preferences().setSoundsEnabled(false);
    // Drops the first run's events, so that the count below covers the second run alone.
    hub.fakes.soundOutput.events.clear();
    runAll();
    EXPECT_EQ(item(QStringLiteral("Sounds")),
              (DiagnosticItem{QStringLiteral("Sounds"), S::needsAttention,
                              QStringLiteral("Sounds are switched off in Settings"), std::nullopt}));
    // Exactly one play event although sounds are off: the check plays regardless of the setting
    // and reports the setting in its status.
    EXPECT_TRUE(hub.fakes.soundOutput.events.filter(QStringLiteral("play:") + name).size() == 1)
        << hub.fakes.soundOutput.events.join(QLatin1Char(',')).toStdString();
}

TEST_F(DiagnosticsTest, ASoundTheOutputCannotPlayFailsWithTheReason)
{
    const QString name = hub.hub().preferences().soundName(SoundEvent::sessionEnd);
    hub.fakes.soundOutput.failure = QStringLiteral("cannot play a sound: libcanberra: Not found");
    // A sound that cannot be played outranks the switch: with sounds off the row still fails
    // instead of asking for attention.
    for (const bool enabled : {true, false}) {
        hub.hub().preferences().setSoundsEnabled(enabled);
        runAll();
        EXPECT_EQ(
            item(QStringLiteral("Sounds")),
            (DiagnosticItem{QStringLiteral("Sounds"), S::failed,
                            name + QStringLiteral(" could not be played: cannot play a sound: libcanberra: "
                                                  "Not found"),
                            std::nullopt}))
            << "sounds " << (enabled ? "on" : "off");
    }
}

TEST_F(DiagnosticsTest, InstalledAppsAlwaysOfferARescan)
{
    runAll();
    const DiagnosticItem apps = item(QStringLiteral("Installed apps"));
    EXPECT_EQ(apps.fix, DiagnosticFix::rescanApps);
    // Our own desktop entry is always there to be found.
    EXPECT_EQ(apps.status, S::passed);
    // How many apps there are depends on what the scan finds, so the number is left out of the
    // comparison.
    EXPECT_TRUE(apps.detail.endsWith(QStringLiteral(" apps available to pick from")))
        << apps.detail.toStdString();
}

TEST_F(DiagnosticsTest, TheTrayItemSaysWhatIsWrongWithTheArtworkOrTheTray)
{
    struct Case {
        // Read off the cases below, the four flags say in order: the artwork was found, it works
        // as a template, its sizes fit, and the desktop has a tray.
        Diagnostics::TrayArtwork artwork;
        DiagnosticStatus status;
        QString detail;
    };
    const QString noTray =
        QStringLiteral(" \u00b7 No system tray on this desktop, so Stillwick lives in its main "
                       "window; on GNOME, the AppIndicator extension adds a tray");
    const QString asTemplate = QStringLiteral("Loaded as a template, so it adapts to light and dark");
    const QString notTemplate = QStringLiteral("Loaded, but its pictures are not one colour on a transparent "
                                               "ground, so the tray draws a solid shape in their place");
    // The worst finding sets the status. A missing tray adds its sentence to the detail and lowers
    // a pass to needsAttention, as in the fifth case, but leaves the failure of the sixth case as
    // it is.
    const QList<Case> cases{
        {{true, true, true, true}, S::passed, asTemplate},
        {{true, false, true, true}, S::failed, notTemplate},
        {{true, true, false, true},
         S::needsAttention,
         QStringLiteral("Loaded as a template, but its pictures are not the menu bar's size at 1x, 2x and 3x "
                        "\u2014 it may look blurred")},
        {{false, false, false, true},
         S::failed,
         QStringLiteral("The artwork is missing from the app \u2014 a symbol is being used instead")},
        {{true, true, true, false}, S::needsAttention, asTemplate + noTray},
        {{true, false, true, false}, S::failed, notTemplate + noTray},
    };
    for (const Case &c : cases) {
        artwork = c.artwork;
        runAll();
        EXPECT_EQ(item(QStringLiteral("Menu bar icon")).status, c.status);
        EXPECT_EQ(item(QStringLiteral("Menu bar icon")).detail, c.detail);
    }
}

TEST_F(DiagnosticsTest, WithoutTheSuiteTheEngineItemSaysSo)
{
    // No hook at all is a failure, whereas a hook that returns an empty list passes with 0 checks.
    diagnostics().runSelfCheck = nullptr;
    runAll();
    EXPECT_EQ(item(QStringLiteral("Session engine")).status, S::failed);
}

TEST_F(DiagnosticsTest, FixesOpenTheSettingsTheExtensionFolderOrRescan)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.path() + QStringLiteral("/browser-extension")));
    const QByteArray previous = qgetenv("STILLWICK_DATA_DIR");
    // The environment variable holds for the whole process, so it is changed just around this one
    // call.
    qputenv("STILLWICK_DATA_DIR", data.path().toLocal8Bit());
    diagnostics().apply(DiagnosticFix::openAutomationSettings);
    qputenv("STILLWICK_DATA_DIR", previous);
    EXPECT_EQ(hub.fakes.urlOpener.opened,
              QList<QUrl>{QUrl::fromLocalFile(data.path() + QStringLiteral("/browser-extension"))});

    diagnostics().apply(DiagnosticFix::openNotificationSettings);
    EXPECT_EQ(hub.fakes.notifications.settingsOpened(), 1);

    // A scan of few entries may be over before apply() returns: what it went through is watched.
    QList<bool> loading;
    // Declared after loading and therefore destroyed first, which ends the connection while the
    // list it writes to still exists.
    QObject watching;
    QObject::connect(&hub.hub().installedApps(), &InstalledApps::isLoadingChanged, &watching,
                     [&] { loading.append(hub.hub().installedApps().isLoading()); });
    diagnostics().apply(DiagnosticFix::rescanApps);
    EXPECT_TRUE(test::waitUntil([&] { return !hub.hub().installedApps().isLoading(); }));
    EXPECT_EQ(loading, (QList<bool>{true, false})) << "a scan ran";
}

TEST(DiagnosticsRules, SummaryCountsFailuresBeforeAttention)
{
    const auto items = [](std::initializer_list<DiagnosticStatus> statuses) {
        QList<DiagnosticItem> list;
        for (DiagnosticStatus status : statuses)
            list.append({toString(status), status, QString(), std::nullopt});
        return list;
    };
    // One failure hides the rest: needsAttention, failed, needsAttention gives "1 problem found"
    // with no word of the other two. Skipped rows do not spoil "Everything checks out", and one
    // row gets the singular, several the plural.
    const QList<std::pair<QList<DiagnosticItem>, QString>> cases{
        {{}, QStringLiteral("Not run yet")},
        {items({S::passed, S::skipped}), QStringLiteral("Everything checks out")},
        {items({S::needsAttention}), QStringLiteral("1 thing needs your permission")},
        {items({S::needsAttention, S::passed, S::needsAttention}),
         QStringLiteral("2 things need your permission")},
        {items({S::needsAttention, S::failed, S::needsAttention}), QStringLiteral("1 problem found")},
        {items({S::failed, S::failed, S::failed}), QStringLiteral("3 problems found")},
    };
    for (const auto &[list, expected] : cases)
        EXPECT_EQ(Diagnostics::summary(list), expected);
}

TEST(DiagnosticsRules, TheHideTargetIsTheFirstSpareVisibleRegularApp)
{
    using C = Diagnostics::HideCandidate;
    const QString own = QStringLiteral("own");
    const QString front = QStringLiteral("front");
    const QString shell = BlockPolicy::protectedBundleIDs.first();
    struct Case {
        QList<C> candidates;
        std::optional<QString> expected;
    };
    // A candidate is an id, whether it is a regular app, and whether it is hidden. In the second
    // case a is already hidden and b is not regular; in the third the front app, the app's own id
    // and the protected shell drop out; in the last, front is passed over and a wins over b by
    // coming first.
    const QList<Case> cases{
        {{}, std::nullopt},
        {{{QStringLiteral("a"), true, true}, {QStringLiteral("b"), false, false}}, std::nullopt},
        {{{front, true, false}, {own, true, false}, {shell, true, false}}, std::nullopt},
        {{{front, true, false}, {QStringLiteral("a"), true, false}, {QStringLiteral("b"), true, false}},
         QStringLiteral("a")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Diagnostics::pickHideTarget(c.candidates, front, own), c.expected);
    // Without a front or own id only the rules of the candidate itself apply.
    EXPECT_EQ(Diagnostics::pickHideTarget({{own, true, false}}, std::nullopt, std::nullopt), own);
}

TEST(DiagnosticsRules, SecretsNeverLeaveInAText)
{
    // The value is replaced and the name in front of it kept, so a text stays useful. In the
    // second case grant_type=refresh_token survives, because there refresh_token is itself a value
    // and not a name with one after it. The quoted password is hidden as a whole, space included,
    // and an email address is left in place.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral(
             "Error transferring http://127.0.0.1:4000/v1/token?key=fake-api-key - server replied"),
         QStringLiteral("Error transferring http://127.0.0.1:4000/v1/token?key=[hidden] - server replied")},
        {QStringLiteral("grant_type=refresh_token&refresh_token=abc.DEF-123"),
         QStringLiteral("grant_type=refresh_token&refresh_token=[hidden]")},
        {QStringLiteral("Authorization: Bearer eyJhbGciOi.J9.sig"),
         QStringLiteral("Authorization: Bearer [hidden]")},
        {QStringLiteral("{\"email\":\"ada@example.com\",\"password\":\"correct horse\"}"),
         QStringLiteral("{\"email\":\"ada@example.com\",\"password\":\"[hidden]\"}")},
        {QStringLiteral("{\"idToken\": \"tok\", \"refreshToken\":\"r\"}"),
         QStringLiteral("{\"idToken\": \"[hidden]\", \"refreshToken\":\"[hidden]\"}")},
        {QStringLiteral("Signed in as ada@example.com \u00b7 queue 0"),
         QStringLiteral("Signed in as ada@example.com \u00b7 queue 0")},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Diagnostics::withoutSecrets(text), expected);
    // A secret with no telling name before it is found because the caller passes its value in the
    // second argument.
    EXPECT_EQ(Diagnostics::withoutSecrets(QStringLiteral("failed: s3cr3t-value here"),
                                          {QStringLiteral("s3cr3t-value")}),
              QStringLiteral("failed: [hidden] here"));
}

TEST_F(DiagnosticsTest, TheReportBeforeAndAfterARun)
{
    EXPECT_EQ(diagnostics().report(), QStringLiteral("Stillwick diagnostics \u2014 Not run yet\n"));
    engineResults = {{QStringLiteral("x"), false}};
    artwork = {true, true, false, true};
    runAll();
    const QStringList lines = diagnostics().report().split(QLatin1Char('\n'));
    // Heading, time and an empty line, then nine rows: 12 lines. A line break after the last row
    // would make split() return a thirteenth, empty one.
    ASSERT_EQ(lines.size(), 3 + 9);
    // The tray row asks for attention too, but the summary counts the failed engine row alone.
    EXPECT_EQ(lines.at(0), QStringLiteral("Stillwick diagnostics \u2014 1 problem found"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Run at "))) << lines.at(1).toStdString();
    EXPECT_EQ(lines.at(2), QString());
    EXPECT_EQ(lines.at(3), QStringLiteral("[FAIL] Session engine: 1 of 1 failed: x"));
    EXPECT_EQ(lines.at(4), QStringLiteral("[ok] History file: Writable \u00b7 0 sessions stored"));
    // Rows start at index 3, so index 6 is the fourth row, website blocking, and index 10 the
    // eighth, the tray icon. The marks [FAIL], [ok], [--] and [!] stand for failed, passed,
    // skipped and needsAttention.
    EXPECT_EQ(lines.at(6),
              QStringLiteral("[--] Website blocking: No supported browser is running. Open Firefox or "
                             "Chrome and run again."));
    EXPECT_EQ(lines.at(10),
              QStringLiteral("[!] Menu bar icon: Loaded as a template, but its pictures are not the menu "
                             "bar's size at 1x, 2x and 3x \u2014 it may look blurred"));
}

} // namespace
} // namespace stillwick
