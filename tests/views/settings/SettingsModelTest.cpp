// The Settings screen's view model over the real hub: the texts it derives, the loop writes,
// routing options, browser lines and the export message.
#include "views/settings/SettingsModel.h"

#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "shell/NotificationService.h"
#include "shell/SoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using Authorization = NotificationService::Authorization;

namespace {

// Each test gets its own hub holding the modes Study, Work and Break, in that order. Tests drive
// it from both sides: they call the model's setters and check what reached the hub's stores, or
// change the hub behind the model and check that model.state() followed. Each test body builds its
// own models, so they are gone before the hub they refer to.
class SettingsModelTest : public ::testing::Test {
protected:
    // The order of the list matters to the tests below: Study, as the first focus mode, is the one
    // named by the "no rule" entries, and Break is the only one that counts as a break at the
    // start.
    SettingsModelTest()
    {
        study = mode(QStringLiteral("Study"), 25);
        work = mode(QStringLiteral("Work"), 50);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
        hub->modes().setModes({study, work, rest});
    }

    // `hub->` reaches the application's hub under test, while `hub.` reaches the test helper
    // around it, with its fakes and its clock.
    ViewsHub hub;
    FocusMode study, work, rest;
};

// Reduces options to their texts in order, so one comparison checks wording, count and order
// together.
QStringList texts(const QList<SettingsModel::Option> &options)
{
    QStringList list;
    for (const SettingsModel::Option &option : options)
        list << option.text;
    return list;
}

} // namespace

// Only a count of exactly 1 takes the singular; 0 reads as a plural.
TEST(SettingsTexts, RoundSecondsAndNotificationStates)
{
    EXPECT_EQ(SettingsModel::roundText(0), QStringLiteral("0 focus sessions done"));
    EXPECT_EQ(SettingsModel::roundText(1), QStringLiteral("1 focus session done"));
    EXPECT_EQ(SettingsModel::roundText(2), QStringLiteral("2 focus sessions done"));
    // A fraction is cut off, not rounded: 2.9 gives "2s". NaN and infinity have no whole number to
    // show, so they give a dash.
    const std::pair<double, QString> seconds[] = {{10, QStringLiteral("10s")},
                                                  {0, QStringLiteral("0s")},
                                                  {2.9, QStringLiteral("2s")},
                                                  {std::nan(""), QStringLiteral("–")},
                                                  {INFINITY, QStringLiteral("–")}};
    for (const auto &[value, text] : seconds)
        EXPECT_EQ(SettingsModel::secondsText(value), text) << value;
    // Denied and unavailable share the warning colour, so only the text tells them apart; unknown
    // stays neutral because nothing has gone wrong yet.
    const std::tuple<Authorization, QString, ColorRole> states[] = {
        {Authorization::unknown, QStringLiteral("unknown"), ColorRole::secondary},
        {Authorization::authorized, QStringLiteral("authorized"), ColorRole::success},
        {Authorization::denied, QStringLiteral("denied"), ColorRole::warning},
        {Authorization::unavailable, QStringLiteral("unavailable"), ColorRole::warning},
    };
    for (const auto &[authorization, text, role] : states) {
        EXPECT_EQ(SettingsModel::notificationText(authorization), text);
        EXPECT_EQ(SettingsModel::notificationRole(authorization), role) << text.toStdString();
    }
    EXPECT_EQ(SettingsModel::soundLabel(SoundEvent::breakEnd), QStringLiteral("Break ends"));
}

// Every combination of authorization and "the desktop has a settings pane" is listed. The first
// value of Help offers that pane and the second is advice in words, and no row has both: with a
// pane the text is empty, without one the text stands in for it. Authorized needs neither.
TEST(SettingsTexts, NotificationsOfferTheDesktopsSettingsOrSayWhatToDo)
{
    using Help = SettingsModel::NotificationHelp;
    const QString needsService =
        QStringLiteral("Needs a notification service: your desktop's, or one such as dunst");
    const QString noSettings = QStringLiteral("Allow Stillwick in your desktop's notification settings");
    const std::tuple<Authorization, bool, Help> cases[] = {
        {Authorization::authorized, true, Help{}},
        {Authorization::authorized, false, Help{}},
        {Authorization::unknown, true, Help{true, {}}},
        {Authorization::unknown, false, Help{false, noSettings}},
        {Authorization::denied, true, Help{true, {}}},
        {Authorization::denied, false, Help{false, noSettings}},
        // No settings pane starts a missing service, where there is one or not.
        {Authorization::unavailable, true, Help{false, needsService}},
        {Authorization::unavailable, false, Help{false, needsService}},
    };
    for (const auto &[authorization, hasSettings, help] : cases)
        EXPECT_EQ(SettingsModel::notificationHelp(authorization, hasSettings), help)
            << toString(authorization).toStdString()
            << (hasSettings ? " with settings" : " without settings");
}

// The zone in use is always among the offered ones, also where the platform's list of zones
// leaves it out (Etc/UTC, the zone of many machines, is such an alias).
TEST(SettingsTexts, TheZoneInUseIsOffered)
{
    // Asked with no zone in use, the function gives the platform's list alone, which is the
    // baseline for the comparisons below.
    const QStringList platform = SettingsModel::timeZoneIDs(QString());
    // Stops the test on a platform with no usable zone list, where the checks on neighbours would
    // mean nothing.
    ASSERT_TRUE(platform.contains(QStringLiteral("Europe/Berlin")));
    // Which of these the platform lists differs between machines, so the loop asks the list itself
    // and takes the matching branch instead of fixing the answer for each zone.
    for (const char *zone : {"Etc/UTC", "Etc/GMT+5", "America/Buenos_Aires", "Europe/Berlin", "UTC"}) {
        SCOPED_TRACE(zone);
        const QString id = QString::fromLatin1(zone);
        const QStringList offered = SettingsModel::timeZoneIDs(id);
        // Exactly one covers both mistakes: a zone left out, and a listed zone added a second
        // time.
        EXPECT_EQ(offered.count(id), 1);
        const qsizetype at = offered.indexOf(id);
        if (platform.contains(id)) {
            EXPECT_EQ(offered, platform) << "nothing added to a list that has it";
            continue;
        }
        // An unlisted zone adds one entry and displaces none.
        EXPECT_EQ(offered.size(), platform.size() + 1);
        // These two bounds must hold before the neighbours are read, since at(-1) or at(size)
        // would be out of range. They also rule out a zone simply put at the front or the end.
        ASSERT_GT(at, 0);
        ASSERT_LT(at, offered.size() - 1);
        EXPECT_LT(offered.at(at - 1), id) << "in its alphabetical place";
        EXPECT_GT(offered.at(at + 1), id);
    }
}

TEST_F(SettingsModelTest, AMachineOnEtcUtcSeesItsZoneSelected)
{
    // Set before the model exists, so its very first state has to include the zone.
    hub->preferences().setTimeZone(QTimeZone(QByteArrayLiteral("Etc/UTC")));
    SettingsModel model(*hub);
    EXPECT_EQ(model.state().timeZoneID, QStringLiteral("Etc/UTC"));
    EXPECT_TRUE(model.state().timeZoneOptions.contains(QStringLiteral("Etc/UTC")));
    model.setTimeZone(QStringLiteral("Asia/Tokyo"));
    // The extra entry belongs to the zone in use, not to the list: once Tokyo is chosen, Etc/UTC
    // is no longer offered.
    EXPECT_EQ(model.state().timeZoneOptions, SettingsModel::timeZoneIDs(QString()))
        << "a zone of the platform's list adds nothing";
}

TEST(SettingsTexts, CategoryDotFallsBackToTheSlateColour)
{
    const QColor slate(0x64, 0x74, 0x8b);
    // Three ways of having no usable colour end at the same slate: no value, a text that is no
    // colour, and "#12", which has too few digits for a hex colour.
    const std::pair<std::optional<QString>, QColor> cases[] = {
        {QStringLiteral("#ff0000"), QColor(255, 0, 0)},
        {std::nullopt, slate},
        {QStringLiteral("not a colour"), slate},
        {QStringLiteral("#12"), slate},
    };
    for (const auto &[hex, colour] : cases) {
        VerdaleCategory category;
        category.id = QStringLiteral("x");
        category.colorHex = hex;
        // rgb() compares the packed 8-bit channels, which is what ends up on screen.
        EXPECT_EQ(SettingsModel::categoryColor(category).rgb(), colour.rgb())
            << hex.value_or(QString()).toStdString();
    }
}

// Two first entries mean "no rule" and must not be mixed up. The one in modeOptions names the mode
// a category without a rule gets, so it follows the fallback; the one in fallbackOptions names
// what applies without a fallback, so it always names the first focus mode. Breaks are offered in
// both lists.
TEST_F(SettingsModelTest, RoutingOptionsNameWhatARowWithoutARuleRuns)
{
    SettingsModel model(*hub);
    EXPECT_EQ(texts(model.state().modeOptions),
              (QStringList{QStringLiteral("Default (Study)"), QStringLiteral("Study"), QStringLiteral("Work"),
                           QStringLiteral("Break")}));
    EXPECT_EQ(texts(model.state().fallbackOptions),
              (QStringList{QStringLiteral("First focus mode (Study)"), QStringLiteral("Study"),
                           QStringLiteral("Work"), QStringLiteral("Break")}));
    // The seven built-in categories are there before any task is known.
    ASSERT_EQ(model.state().categories.size(), 7);
    EXPECT_EQ(model.state().categories.first().name, QStringLiteral("Work"));
    EXPECT_EQ(model.state().taskExceptions, 0);

    // With Work as the fallback, "Default (Study)" turns into "Default (Work)", while the entry
    // that would undo this choice still says Study.
    model.setFallbackMode(work.id);
    EXPECT_EQ(model.state().modeOptions.first().text, QStringLiteral("Default (Work)"));
    EXPECT_EQ(model.state().fallbackOptions.first().text, QStringLiteral("First focus mode (Study)"));

    const QString category = model.state().categories.at(1).id;
    model.setCategoryMode(category, rest.id);
    EXPECT_EQ(hub->preferences().verdaleRouting().categoryModeIDs.value(category), rest.id);
    EXPECT_EQ(model.state().categories.at(1).selected, std::optional<QUuid>(rest.id));
    // Choosing the default removes the category's entry instead of storing an empty id, so the row
    // follows later changes of the fallback.
    model.setCategoryMode(category, std::nullopt);
    EXPECT_FALSE(hub->preferences().verdaleRouting().categoryModeIDs.contains(category));

    // A category only the week's tasks name gets a row of its own once, after the built-in ones.
    VerdaleTask task;
    task.id = QStringLiteral("t1");
    task.categoryID = QStringLiteral("garden");
    // Two tasks share the unknown category, so the count below must go from 7 to 8, not 9.
    VerdaleTask again = task;
    again.id = QStringLiteral("t2");
    hub->setVerdaleTasks({task, again});
    ASSERT_EQ(model.state().categories.size(), 8);
    EXPECT_EQ(model.state().categories.last().id, QStringLiteral("garden"));

    // Bounds are kept as set, even out of order.
    model.setMinimumMinutes(100);
    model.setMaximumMinutes(20);
    EXPECT_EQ(hub->preferences().verdaleRouting().minimumMinutes, 100);
    EXPECT_EQ(hub->preferences().verdaleRouting().maximumMinutes, 20);

    // Starts from the stored routing rather than a new one, so the fallback set above survives and
    // can be checked after the clearing.
    VerdaleRouting routing = hub->preferences().verdaleRouting();
    routing.taskModeIDs = {{QStringLiteral("t1"), work.id}, {QStringLiteral("t2"), study.id}};
    routing.habitModeID = work.id;
    hub->preferences().setVerdaleRouting(routing);
    // The write went straight to the preferences, yet the model shows it without being asked to
    // refresh.
    EXPECT_EQ(model.state().taskExceptions, 2);
    // Drops the two task rules only; the habit mode and the fallback live in the same routing
    // value and must stay.
    model.clearTaskExceptions();
    EXPECT_EQ(model.state().taskExceptions, 0);
    EXPECT_EQ(hub->preferences().verdaleRouting().habitModeID, std::optional<QUuid>(work.id));
    EXPECT_EQ(hub->preferences().verdaleRouting().fallbackModeID, std::optional<QUuid>(work.id));
}

// The stopped flag is set by hand before each write under test, because a write that re-arms the
// loop clears it and would hide what the next one does.
TEST_F(SettingsModelTest, LoopWritesReArmAStoppedLoopOnlyWhileItIsOn)
{
    SettingsModel model(*hub);
    EXPECT_FALSE(model.state().loopFocusMode.has_value());
    EXPECT_EQ(model.state().roundText, QStringLiteral("0 focus sessions done"));
    hub->cycle().setStopped(true);
    // With the loop off the new length is stored, but the stopped flag stays.
    model.setLoopValue(SettingsModel::Field::shortBreakMinutes, 10);
    EXPECT_TRUE(hub->cycle().isStopped());
    EXPECT_EQ(hub->preferences().cycle().shortBreakMinutes, 10);
    // Switching the loop on re-arms it by itself, with no length changed.
    model.setLoopEnabled(true);
    EXPECT_FALSE(hub->cycle().isStopped());
    hub->cycle().setStopped(true);
    // The same kind of write as the short break above, now with the loop on, clears the flag.
    model.setLoopValue(SettingsModel::Field::focusMinutes, 30);
    EXPECT_FALSE(hub->cycle().isStopped());
    hub->cycle().setStopped(true);
    // Switching off is a loop write too, but it must not re-arm: the loop stays stopped and
    // announces no next step.
    model.setLoopEnabled(false);
    EXPECT_TRUE(hub->cycle().isStopped());
    EXPECT_FALSE(hub->cycle().upcomingStep().has_value());

    model.setLoopFocusMode(work.id);
    EXPECT_EQ(model.state().loopFocusMode, std::optional<QUuid>(work.id));
    // A focus mode that becomes a break leaves the focus picker without a choice.
    FocusMode changed = work;
    // The copy keeps Work's id, so the update changes the existing mode instead of adding one.
    // Break and the former Work then make the two break modes expected below.
    changed.kind = ModeKind::rest;
    hub->modes().update(changed);
    EXPECT_FALSE(model.state().loopFocusMode.has_value());
    EXPECT_EQ(model.state().breakModes.size(), 2);
}

// Completing a focus session changes only the loop's count of the settings' figures: the
// screen hears of it.
TEST_F(SettingsModelTest, TheRoundTextFollowsEachCompletedFocusSession)
{
    SettingsModel model(*hub);
    model.setLoopEnabled(true);
    for (const char *text : {"1 focus session done", "2 focus sessions done"}) {
        // Advancing 61 seconds takes the clock past the end of a 60-second session, so it
        // completes by itself, with no call to end it. The same model lives through both rounds
        // and must pick up each new count.
        hub->startSession(study, 60);
        hub.advance(61);
        EXPECT_EQ(model.state().roundText, QString::fromLatin1(text));
    }
}

TEST_F(SettingsModelTest, RunningBrowsersShowTheirStateAndTheSetUpHelpWhenDenied)
{
    // Stands in for the application's data folder; the set-up help is the "browser-extension"
    // folder inside it.
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("browser-extension"));
    SettingsModel model(*hub);
    model.dataFolder = data.path();
    EXPECT_TRUE(model.state().browsers.isEmpty());
    hub.fakes.workspace.launch(QStringLiteral("google-chrome"), QStringLiteral("Chrome"));
    // A running application that is no browser, so the single line expected below also proves the
    // filtering.
    hub.fakes.workspace.launch(QStringLiteral("gedit"), QStringLiteral("Text Editor"));
    model.refreshNotifications();
    hub.fakes.workspace.activate(QStringLiteral("gedit"));
    ASSERT_EQ(model.state().browsers.size(), 1);
    EXPECT_EQ(model.state().browsers.first(),
              (SettingsModel::BrowserLine{QStringLiteral("google-chrome"), QStringLiteral("Chrome"),
                                          QStringLiteral("not checked"), false}));
    // Running without the extension.
    hub.fakes.browserBridge.setRunning(QStringLiteral("google-chrome"), true);
    hub.fakes.browserBridge.setConnected(QStringLiteral("google-chrome"), false);
    model.checkBrowserAccess();
    // The answer arrives later, so the test waits for it. Calling first() inside the wait relies
    // on the size check above, as it needs a list that is not empty.
    ASSERT_TRUE(
        waitUntil([&] { return model.state().browsers.first().stateText == QStringLiteral("denied"); }));
    EXPECT_TRUE(model.state().browsers.first().showsSetUp);
    model.openExtensionHelp();
    // The fake opener records the address instead of opening a file manager.
    ASSERT_EQ(hub.fakes.urlOpener.opened.size(), 1);
    EXPECT_EQ(hub.fakes.urlOpener.opened.first().toLocalFile(),
              data.path() + QStringLiteral("/browser-extension"));
    // Without the folder there is nothing to open, and the result is empty rather than a path that
    // does not exist.
    EXPECT_EQ(SettingsModel::extensionHelp(data.path() + QStringLiteral("/none")), std::nullopt);
}

// The lines follow the desktop and the bridge as they change, with no redraw asked for: a
// browser that starts or quits comes or goes, and a checked browser whose extension connects or
// goes away while it runs is asked again.
TEST_F(SettingsModelTest, BrowserLinesFollowBrowsersStartingQuittingAndTheirExtensions)
{
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("browser-extension"));
    SettingsModel model(*hub);
    model.dataFolder = data.path();
    FakeWorkspace &workspace = hub.fakes.workspace;
    FakeBrowserBridge &bridge = hub.fakes.browserBridge;
    const QString firefox = QStringLiteral("firefox");
    const QString chrome = QStringLiteral("google-chrome");
    // Flattens each line to one text, such as "Firefox denied +set up", and reads the state anew
    // on every call, so the waits below see changes as they come.
    const auto lines = [&] {
        QStringList list;
        for (const SettingsModel::BrowserLine &line : model.state().browsers)
            list << line.name + QLatin1Char(' ') + line.stateText +
                        (line.showsSetUp ? QStringLiteral(" +set up") : QString());
        return list;
    };

    workspace.launch(firefox, QStringLiteral("Firefox"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Firefox not checked")});
    bridge.setRunning(firefox, true);
    bridge.setConnected(firefox, false);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Firefox not checked")}) << "never asked, so not asked now";
    // From here on Firefox counts as checked, which is why later changes of its extension lead to
    // a new question without another call.
    model.checkBrowserAccess();
    ASSERT_TRUE(waitUntil([&] { return lines() == QStringList{QStringLiteral("Firefox denied +set up")}; }))
        << lines().join(QLatin1Char('|')).toStdString();

    // The extension is added: asked again, granted.
    bridge.setConnected(firefox, true);
    ASSERT_TRUE(waitUntil([&] { return lines() == QStringList{QStringLiteral("Firefox granted")}; }))
        << lines().join(QLatin1Char('|')).toStdString();

    // Chrome starts with its extension but was never checked.
    workspace.launch(chrome, QStringLiteral("Chrome"));
    bridge.openTab(chrome, QStringLiteral("https://example.org/"));
    // Firefox's answer does not carry over to Chrome. Chrome stands first although it started
    // later, and still does after Firefox restarts below: the order goes by name.
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("Chrome not checked"), QStringLiteral("Firefox granted")}));

    // Firefox quits: its line goes, and its answer comes back with it.
    workspace.quit(firefox);
    // The bridge changes only after the browser has quit. A connection lost while Firefox still
    // ran would count as its extension going away and replace the granted answer, as the last step
    // shows.
    bridge.setRunning(firefox, false);
    bridge.setConnected(firefox, false);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Chrome not checked")});
    workspace.launch(firefox, QStringLiteral("Firefox"));
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("Chrome not checked"), QStringLiteral("Firefox granted")}));

    // Its extension removed while it runs: asked again, refused.
    bridge.setRunning(firefox, true);
    // Connected first, so that the next line is a real change from connected to not connected; the
    // quit above had left the bridge without a connection.
    bridge.setConnected(firefox, true);
    bridge.setConnected(firefox, false);
    ASSERT_TRUE(waitUntil([&] {
        return lines() ==
               QStringList{QStringLiteral("Chrome not checked"), QStringLiteral("Firefox denied +set up")};
    })) << lines().join(QLatin1Char('|')).toStdString();
}

TEST_F(SettingsModelTest, ExportMessageSaysWhereItWentOrWhyItFailed)
{
    QTemporaryDir folder;
    // Gives the history a finished session, so there is something to export and to protect.
    hub->startSession(study, 60);
    hub->sessions().end(true);
    SettingsModel model(*hub);
    EXPECT_FALSE(model.state().exportMessage.has_value());
    // The path is dereferenced below, so a hub without a store must end the test here.
    ASSERT_TRUE(hub->storeURL().has_value());
    EXPECT_EQ(model.state().storePath, hub->storeURL());

    const QString json = folder.path() + QStringLiteral("/stillwick-history.json");
    model.exportTo(HistoryExporter::Format::json, json);
    EXPECT_EQ(model.state().exportMessage, std::optional<QString>(QStringLiteral("Saved to ") + json));
    EXPECT_FALSE(model.state().exportFailed);

    // The live history file is refused, whatever path leads to it.
    const QString live = QFileInfo(*hub->storeURL()).absolutePath() + QStringLiteral("/./history.json");
    // Taken before the refused export, to compare with the file's bytes afterwards.
    const QByteArray before = [&] {
        QFile file(*hub->storeURL());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    model.exportTo(HistoryExporter::Format::csv, live);
    ASSERT_TRUE(model.state().exportMessage.has_value());
    EXPECT_TRUE(model.state().exportMessage->startsWith(QStringLiteral("Export failed: ")))
        << model.state().exportMessage->toStdString();
    // A reason has to follow the prefix; the prefix alone would pass the check above.
    EXPECT_GT(model.state().exportMessage->size(), QStringLiteral("Export failed: ").size());
    EXPECT_TRUE(model.state().exportFailed);
    QFile after(*hub->storeURL());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Unchanged bytes show that the refusal came before anything was written; a CSV export would
    // have replaced the JSON history.
    EXPECT_EQ(after.readAll(), before);

    // A new screen starts without a message.
    SettingsModel again(*hub);
    EXPECT_FALSE(again.state().exportMessage.has_value());
}

TEST_F(SettingsModelTest, APreviewThatCannotBePlayedSaysWhyInItsRowWhileThatSoundIsChosen)
{
    SettingsModel model(*hub);
    // One entry per sound row, in the order session end, break end, distraction, so the indexes 0,
    // 1 and 2 below stand for those events.
    const auto failures = [&] {
        QList<std::optional<QString>> list;
        for (const SettingsModel::SoundRow &row : model.state().sounds)
            list.append(row.previewFailure);
        return list;
    };
    // Built from a size alone, the list holds that many empty values: no row has a failure.
    const QList<std::optional<QString>> none(model.state().sounds.size());
    ASSERT_EQ(model.state().sounds.size(), 3);
    EXPECT_EQ(failures(), none);

    // Every preview fails with this reason until it is reset near the end of the test.
    hub.fakes.soundOutput.failure = QStringLiteral("no audio device");
    const QString sessionEndSound = hub->preferences().soundName(SoundEvent::sessionEnd);
    model.preview(SoundEvent::sessionEnd);
    EXPECT_EQ(failures(), (QList<std::optional<QString>>{
                              sessionEndSound + QStringLiteral(" could not be played: no audio device"),
                              std::nullopt, std::nullopt}));

    // The last preview's row says it; another sound chosen there is not the one that failed.
    model.preview(SoundEvent::breakEnd);
    // Only one failure is kept at a time: the second failed preview moves the text from row 0 to
    // row 1.
    EXPECT_FALSE(failures().at(0).has_value());
    ASSERT_TRUE(failures().at(1).has_value());
    const QStringList names = SoundPlayer::availableSoundNames();
    const QString failed = hub->preferences().soundName(SoundEvent::breakEnd);
    // Any installed name other than the failed one will do. With a single sound installed there is
    // none, and the assertion below stops the test before the iterator is dereferenced.
    const auto other =
        std::find_if(names.cbegin(), names.cend(), [&](const QString &n) { return n != failed; });
    ASSERT_NE(other, names.cend());
    // The output still fails here, so the row is cleared by the change of name, not by a preview
    // that worked.
    model.setSoundName(SoundEvent::breakEnd, *other);
    EXPECT_EQ(failures(), none);

    // Heard again: nothing to say.
    model.preview(SoundEvent::distraction);
    ASSERT_TRUE(failures().at(2).has_value());
    hub.fakes.soundOutput.failure.reset();
    // The same sound in the same row, now playable: a successful preview removes the earlier
    // failure.
    model.preview(SoundEvent::distraction);
    EXPECT_EQ(failures(), none);
}
