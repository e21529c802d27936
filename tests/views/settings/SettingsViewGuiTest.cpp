// The Settings screen driven through its controls over the real hub: every preference stored
// in the settings file and applied, and both exports written through the save dialog.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeyboardFocus.h"
#include "WheelTestSupport.h"
#include "platform/Defaults.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "shell/SoundPlayer.h"
#include "stats/HistoryExporter.h"
#include "views/common/ElidedLabel.h"
#include "views/settings/SettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Whether some pixel of the widget's text is drawn in the colour (anti-aliasing aside).
bool drawsColor(QWidget *widget, const QColor &color)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - color.red()) + qAbs(pixel.green() - color.green()) +
                    qAbs(pixel.blue() - color.blue()) <
                40)
                return true;
        }
    return false;
}

class SettingsViewTest : public ::testing::Test {
protected:
    SettingsViewTest()
    {
        useFixedLook();
        study = mode(QStringLiteral("Study"), 25);
        work = mode(QStringLiteral("Work"), 50);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
        hub->modes().setModes({study, work, rest});
        open();
    }

    // Opens the screen over the hub, in a window of 680 by 600.
    void open()
    {
        view = std::make_unique<SettingsView>(*hub);
        view->resize(680, 600);
        view->show();
        settle();
    }

    // A planner task in `categoryID`, which gives the routing section that category's row.
    void addTaskInCategory(const QString &categoryID)
    {
        VerdaleTask task;
        task.id = QStringLiteral("t1");
        task.title = QStringLiteral("Prune the roses");
        task.categoryID = categoryID;
        hub->setVerdaleTasks({task});
        settle();
    }
    template <typename T = QAbstractButton> T *control(const QString &name)
    {
        T *found = view->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The preferences a relaunch reads from the settings file.
    std::unique_ptr<PreferencesStore> onDisk() const
    {
        const QFileInfo file(hub->preferences().defaults()->filePath());
        auto defaults =
            std::make_shared<Defaults>(file.absolutePath(), hub->preferences().defaults()->suiteName());
        return std::make_unique<PreferencesStore>(defaults);
    }
    static void choose(QComboBox *box, const QString &text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        box->activated(index);
    }

    ViewsHub hub;
    FocusMode study, work, rest;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, LoopAndSoundControlsStoreAndApply)
{
    EXPECT_FALSE(control<QWidget>(QStringLiteral("focusStepper"))->isVisibleTo(view.get()));
    hub->cycle().setStopped(true);
    control(QStringLiteral("loopEnabled"))->click();
    EXPECT_FALSE(hub->cycle().isStopped());
    auto *focus = control<QSpinBox>(QStringLiteral("focusStepper"));
    EXPECT_TRUE(focus->isVisibleTo(view.get()));
    auto *focusMode = control<QComboBox>(QStringLiteral("loopFocusMode"));
    EXPECT_EQ(focusMode->currentIndex(), -1);
    choose(focusMode, QStringLiteral("Work"));
    choose(control<QComboBox>(QStringLiteral("loopBreakMode")), QStringLiteral("Break"));
    focus->setValue(1);
    focus->stepUp();
    EXPECT_EQ(focus->text(), QStringLiteral("6 min"));
    control<QSpinBox>(QStringLiteral("shortBreakStepper"))->stepUp();
    control<QSpinBox>(QStringLiteral("longBreakStepper"))->stepDown();
    auto *sessions = control<QSpinBox>(QStringLiteral("sessionsStepper"));
    sessions->stepUp();
    EXPECT_EQ(sessions->text(), QStringLiteral("5 sessions"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("roundText"))->text(), QStringLiteral("0 focus sessions done"));
    CycleSettings expected;
    expected.isEnabled = true;
    expected.focusModeID = work.id;
    expected.breakModeID = rest.id;
    expected.focusMinutes = 6;
    expected.shortBreakMinutes = 10;
    expected.longBreakMinutes = 10;
    expected.focusSessionsBeforeLongBreak = 5;
    EXPECT_EQ(onDisk()->cycle(), expected);

    // Sounds: the chosen name is stored and previewed.
    const QStringList names = SoundPlayer::availableSoundNames();
    ASSERT_GE(names.size(), 2);
    auto *sessionEnd = control<QComboBox>(QStringLiteral("sound/sessionEnd"));
    // A stored name that is not installed shows no choice.
    const QString stored = hub->preferences().soundName(SoundEvent::sessionEnd);
    EXPECT_EQ(sessionEnd->currentText(), names.contains(stored) ? stored : QString());
    choose(sessionEnd, names.last());
    EXPECT_EQ(onDisk()->soundName(SoundEvent::sessionEnd), names.last());
    control(QStringLiteral("preview/sessionEnd"))->click();
    ASSERT_FALSE(hub.fakes.soundOutput.events.isEmpty());
    EXPECT_TRUE(hub.fakes.soundOutput.events.last().startsWith(QStringLiteral("play:") + names.last() +
                                                               QLatin1Char(':')));
    control(QStringLiteral("soundsEnabled"))->click();
    EXPECT_FALSE(onDisk()->soundsEnabled());
    EXPECT_FALSE(sessionEnd->isVisibleTo(view.get()));
    settle();
    savePicture(view.get(), QStringLiteral("settings-loop"));
}

// Left open, the screen settles and rests, and stays whole as its rows come and its width changes,
// also with the history's path a few pixels longer than a line of the narrowed page: wrapped,
// that path was left a line short.
TEST_F(SettingsViewTest, SettlesAndRestsWithEveryRowWhole)
{
    const QTemporaryDir folders;
    const struct {
        const char *history;
        bool pastALine;
    } cases[] = {{"the history in the test's own folder", false}, {"the history's path past a line", true}};
    int line = 0; // the width of the narrowed page's line, as the first case left it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.history);
        if (c.pastALine) {
            const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
            const QString file = hub->storeURL().value_or(QString()).mid(dataHome.size());
            const QFontMetrics metrics = control<QLabel>(QStringLiteral("storePath"))->fontMetrics();
            QString home = folders.path() + QStringLiteral("/a");
            while (metrics.horizontalAdvance(home + file) <= line + 2)
                home += QLatin1Char('a');
            view.reset();
            qputenv("XDG_DATA_HOME", home.toLocal8Bit());
            hub.relaunch();
            open();
            ASSERT_EQ(hub->storeURL(), home + file);
        }
        auto *scroll = control<QScrollArea>(QStringLiteral("settingsScroll"));
        ASSERT_NE(scroll, nullptr);
        const struct {
            const char *change;
            std::function<void()> apply;
        } steps[] = {
            {"opened", [] {}},
            {"the loop's rows shown",
             [&] {
                 if (!control(QStringLiteral("loopEnabled"))->isChecked())
                     control(QStringLiteral("loopEnabled"))->click();
             }},
            {"narrowed", [&] { view->resize(520, 600); }},
            {"a planner category's row added", [&] { addTaskInCategory(QStringLiteral("garden-club")); }},
        };
        for (const auto &step : steps) {
            SCOPED_TRACE(step.change);
            step.apply();
            expectComesToRest();
            expectNothingCutOff(scroll);
        }
        auto *path = control<QLabel>(QStringLiteral("storePath"));
        line = path->contentsRect().width();
        if (c.pastALine) {
            EXPECT_EQ(path->height(), path->fontMetrics().height()) << "one line";
            EXPECT_TRUE(path->text().endsWith(QStringLiteral("/Stillwick/history.json")))
                << path->text().toStdString();
            EXPECT_EQ(path->toolTip(), *hub->storeURL());
        }
    }
}

// A preview that cannot be played says why beside its button, inside the page, until one is
// heard.
TEST_F(SettingsViewTest, APreviewThatCannotBePlayedSaysWhyBesideItsButton)
{
    auto *failure = control<QLabel>(QStringLiteral("previewFailure/breakEnd"));
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->isVisibleTo(view.get()));
    hub.fakes.soundOutput.failure = QStringLiteral("Failed to open the audio device");
    auto *button = control<QToolButton>(QStringLiteral("preview/breakEnd"));
    button->click();
    settle();
    EXPECT_TRUE(failure->isVisibleTo(view.get()));
    EXPECT_EQ(failure->text(), hub->preferences().soundName(SoundEvent::breakEnd) +
                                   QStringLiteral(" could not be played: Failed to open the audio device"));
    EXPECT_FALSE(control<QLabel>(QStringLiteral("previewFailure/sessionEnd"))->isVisibleTo(view.get()));
    const QRect beside(failure->mapTo(view.get(), QPoint(0, 0)), failure->size());
    const QRect play(button->mapTo(view.get(), QPoint(0, 0)), button->size());
    EXPECT_GT(beside.left(), play.right());
    EXPECT_LT(beside.top(), play.bottom());
    EXPECT_LE(beside.right(), view->width());
    EXPECT_TRUE(drawsColor(failure, Theme::color(ColorRole::failure, failure->palette())));
    savePicture(view.get(), QStringLiteral("settings-preview-failed"));

    hub.fakes.soundOutput.failure.reset();
    button->click();
    settle();
    EXPECT_FALSE(failure->isVisibleTo(view.get()));
}

// The wheel over the page scrolls it, whatever picker or stepper lies under the pointer, one
// just clicked too, and changes and saves nothing: a sound, the grace period or the loop's
// lengths changed by a turn meant for the page, with no sign of it on screen.
TEST_F(SettingsViewTest, TheWheelScrollsThePageAndChangesNoSetting)
{
    control(QStringLiteral("loopEnabled"))->click();
    // A planner category's row brings its picker.
    addTaskInCategory(QStringLiteral("garden-club"));
    settle();
    QFile file(hub->preferences().defaults()->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    expectWheelScrollsPastControls(control<QScrollArea>(QStringLiteral("settingsScroll")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored) << "nothing saved";
}

TEST_F(SettingsViewTest, AlertAndRoutingControlsStoreAndApply)
{
    control(QStringLiteral("breakOverlay"))->click();
    EXPECT_FALSE(onDisk()->breakOverlayEnabled());
    auto *autoStart = control<QSpinBox>(QStringLiteral("autoStartStepper"));
    EXPECT_EQ(autoStart->text(), QStringLiteral("10s"));
    autoStart->stepDown();
    autoStart->stepDown();
    EXPECT_EQ(autoStart->text(), QStringLiteral("1s"));
    autoStart->stepUp();
    EXPECT_EQ(onDisk()->autoStartDelay(), 6);
    control(QStringLiteral("soundOnDistraction"))->click();
    EXPECT_FALSE(onDisk()->soundOnDistraction());
    auto *grace = control<QSpinBox>(QStringLiteral("graceStepper"));
    grace->setValue(0);
    EXPECT_EQ(grace->text(), QStringLiteral("0s"));
    EXPECT_EQ(onDisk()->distractionGracePeriod(), 0);

    // Notifications: authorized once the desktop's service answers; no settings button then.
    control(QStringLiteral("refreshNotifications"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return control<QLabel>(QStringLiteral("notificationStatus"))->text() == QStringLiteral("authorized");
    }));
    EXPECT_FALSE(control<QWidget>(QStringLiteral("openNotificationSettings"))->isVisibleTo(view.get()));
    EXPECT_FALSE(control<QWidget>(QStringLiteral("fallbackNote"))->isVisibleTo(view.get()));
    EXPECT_FALSE(control<QWidget>(QStringLiteral("notificationHelp"))->isVisibleTo(view.get()));
    // The service goes: no settings pane would bring it back, so the row says what would.
    hub.fakes.notifications.setCapabilities({false, false, QStringLiteral("no server")});
    control(QStringLiteral("refreshNotifications"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return control<QLabel>(QStringLiteral("notificationStatus"))->text() == QStringLiteral("unavailable");
    }));
    EXPECT_FALSE(control<QWidget>(QStringLiteral("openNotificationSettings"))->isVisibleTo(view.get()));
    EXPECT_TRUE(control<QWidget>(QStringLiteral("notificationHelp"))->isVisibleTo(view.get()));
    EXPECT_EQ(control<QLabel>(QStringLiteral("notificationHelp"))->text(),
              QStringLiteral("Needs a notification service: your desktop's, or one such as dunst"));
    EXPECT_TRUE(control<QWidget>(QStringLiteral("fallbackNote"))->isVisibleTo(view.get()));

    control(QStringLiteral("runTestSession"))->click();
    ASSERT_TRUE(hub->sessions().currentSession().has_value());
    EXPECT_EQ(hub->sessions().currentSession()->plannedDuration, 10);
    EXPECT_EQ(hub->sessions().currentSession()->modeName, std::optional<QString>(QStringLiteral("Study")));

    control(QStringLiteral("usesEstimates"))->click();
    EXPECT_FALSE(control<QWidget>(QStringLiteral("minimumStepper"))->isVisibleTo(view.get()));
    EXPECT_FALSE(onDisk()->verdaleRouting().usesEstimates);
    control(QStringLiteral("usesEstimates"))->click();
    auto *minimum = control<QSpinBox>(QStringLiteral("minimumStepper"));
    EXPECT_EQ(minimum->text(), QStringLiteral("5 min"));
    minimum->stepUp();
    control<QSpinBox>(QStringLiteral("maximumStepper"))->stepDown();
    EXPECT_EQ(onDisk()->verdaleRouting().minimumMinutes, 10);
    EXPECT_EQ(onDisk()->verdaleRouting().maximumMinutes, 115);

    auto *category = control<QComboBox>(QStringLiteral("category/work"));
    EXPECT_EQ(category->itemText(0), QStringLiteral("Default (Study)"));
    choose(category, QStringLiteral("Break"));
    EXPECT_EQ(onDisk()->verdaleRouting().categoryModeIDs.value(QStringLiteral("work")), rest.id);
    choose(control<QComboBox>(QStringLiteral("fallbackPicker")), QStringLiteral("Work"));
    EXPECT_EQ(category->itemText(0), QStringLiteral("Default (Work)"));
    choose(control<QComboBox>(QStringLiteral("habitsPicker")), QStringLiteral("Study"));
    const VerdaleRouting routing = onDisk()->verdaleRouting();
    EXPECT_EQ(routing.fallbackModeID, std::optional<QUuid>(work.id));
    EXPECT_EQ(routing.habitModeID, std::optional<QUuid>(study.id));
    choose(category, QStringLiteral("Default (Work)"));
    EXPECT_FALSE(onDisk()->verdaleRouting().categoryModeIDs.contains(QStringLiteral("work")));

    // The machine's zone may be one the platform's list leaves out: it shows all the same.
    auto *zones = control<QComboBox>(QStringLiteral("timeZonePicker"));
    hub->preferences().setTimeZone(QTimeZone(QByteArrayLiteral("Etc/UTC")));
    EXPECT_EQ(zones->currentText(), QStringLiteral("Etc/UTC"));
    choose(zones, QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(onDisk()->timeZone().id(), QByteArray("Asia/Tokyo"));
    EXPECT_EQ(hub->preferences().defaults()->stringValue(QStringLiteral("timeZoneIdentifier")),
              std::optional<QString>(QStringLiteral("Asia/Tokyo")));
    settle();
    savePicture(view.get(), QStringLiteral("settings-alerts"));
}

// The category pickers are rows of the section itself: they start where the steppers and the
// habit picker start, and a category that turns up later takes its place among them, above
// the habit row.
TEST_F(SettingsViewTest, CategoryPickersLineUpWithTheSectionsOtherControls)
{
    const auto left = [&](QWidget *control) { return control->mapTo(view.get(), QPoint(0, 0)).x(); };
    const auto top = [&](QWidget *control) { return control->mapTo(view.get(), QPoint(0, 0)).y(); };
    addTaskInCategory(QStringLiteral("garden-club"));
    auto *habits = control<QWidget>(QStringLiteral("habitsPicker"));
    auto *maximum = control<QWidget>(QStringLiteral("maximumStepper"));
    ASSERT_TRUE(habits && maximum);
    EXPECT_EQ(left(maximum), left(habits));
    for (const char *id : {"work", "study", "other", "garden-club"}) {
        SCOPED_TRACE(id);
        auto *category = control<QWidget>(QStringLiteral("category/") + QLatin1String(id));
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(left(category), left(habits));
        EXPECT_GT(top(category), top(maximum));
        EXPECT_LT(top(category), top(habits));
    }
}

// One form across the sections: every section's fields start at one x, also after a planner
// category's row with a long name comes.
TEST_F(SettingsViewTest, EverySectionsFieldsStartAtOneX)
{
    const auto left = [&](const char *name) {
        QWidget *field = control<QWidget>(QLatin1String(name));
        return field ? field->mapTo(view.get(), QPoint(0, 0)).x() : -1;
    };
    const char *const fields[] = {"loopFocusMode",  "sound/sessionEnd", "autoStartStepper",
                                  "minimumStepper", "habitsPicker",     "timeZonePicker"};
    const auto expectOneColumn = [&] {
        for (const char *name : fields) {
            SCOPED_TRACE(name);
            EXPECT_EQ(left(name), left("sound/sessionEnd"));
        }
    };
    control(QStringLiteral("loopEnabled"))->click();
    settle();
    expectOneColumn();
    addTaskInCategory(QStringLiteral("a-category-with-a-long-name-for-its-row"));
    expectOneColumn();
    EXPECT_EQ(left("category/a-category-with-a-long-name-for-its-row"), left("sound/sessionEnd"));
    // In the column wider than its row a category's name stays by its dot.
    auto *form = qobject_cast<QFormLayout *>(
        control<QWidget>(QStringLiteral("habitsPicker"))->parentWidget()->parentWidget()->layout());
    ASSERT_NE(form, nullptr);
    QWidget *label = form->labelForField(control<QWidget>(QStringLiteral("category/work"))->parentWidget());
    ASSERT_NE(label, nullptr);
    const QList<QLabel *> parts = label->findChildren<QLabel *>();
    ASSERT_EQ(parts.size(), 2);
    // The dot is 8 px wide and the two are 6 px apart.
    EXPECT_LE(parts.at(1)->x() - parts.at(0)->x(), 8 + 6 + 2);
}

// The running browsers stand between the blocking row and its explanation; with none running
// the explanation follows the row at the form's own spacing, with no empty band between them.
TEST_F(SettingsViewTest, BrowserLinesTakeNoRoomWhenNoBrowserRuns)
{
    const auto top = [&](QWidget *w) { return w->mapTo(view.get(), QPoint(0, 0)).y(); };
    auto *check = control<QWidget>(QStringLiteral("checkBrowserAccess"));
    auto *note = control<QWidget>(QStringLiteral("blockingNote"));
    ASSERT_TRUE(check && note);
    auto *form = qobject_cast<QFormLayout *>(note->parentWidget()->layout());
    ASSERT_NE(form, nullptr);
    const int rowGap = form->verticalSpacing();
    const auto gapBelow = [&](QWidget *above, QWidget *below) {
        return top(below) - (top(above) + above->height());
    };
    EXPECT_GE(gapBelow(check, note), 0);
    EXPECT_LE(gapBelow(check, note), rowGap);

    hub.fakes.workspace.launch(QStringLiteral("firefox"), QStringLiteral("Firefox"));
    settle();
    auto *line = control<QWidget>(QStringLiteral("browser/firefox"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisibleTo(view.get()));
    EXPECT_GE(top(line), top(check) + check->height());
    EXPECT_LE(top(line) + line->height(), top(note));

    hub.fakes.workspace.quit(QStringLiteral("firefox"));
    settle();
    EXPECT_LE(gapBelow(check, note), rowGap);
}

// The page keys' rule is the app's forms', not Qt's own file dialog's that the export opens:
// Home and End in its picker of file types go to the first and the last type, as Qt has them.
TEST_F(SettingsViewTest, TheExportsFileDialogKeepsQtsOwnPageKeys)
{
    control(QStringLiteral("export/csv"))->click();
    QFileDialog *dialog = view->exportDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setNameFilters(
        {QStringLiteral("Comma-separated values (*.csv)"), QStringLiteral("Anything (*)")});
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    settle();
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    types->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(types->hasFocus());
    for (const auto &[key, index] : {std::pair{Qt::Key_End, 1}, std::pair{Qt::Key_Home, 0}}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTest::keyClick(types, key);
        settle();
        EXPECT_EQ(types->currentIndex(), index);
    }
    QMetaObject::invokeMethod(dialog, "reject");
    settle();
}

TEST_F(SettingsViewTest, ExportsThroughTheSaveDialogMatchTheExporter)
{
    hub->startSession(study, 25 * 60);
    hub.advance(60);
    hub->sessions().end(true);
    hub->startSession(work, 50 * 60);
    hub.advance(120);
    QTemporaryDir folder;
    for (HistoryExporter::Format format : HistoryExporter::allFormats) {
        const QString raw = HistoryExporter::rawValue(format);
        control(QStringLiteral("export/") + raw)->click();
        QFileDialog *dialog = view->exportDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1),
                  QStringLiteral("stillwick-history.") + raw);
        const QString path = folder.path() + QStringLiteral("/stillwick-history.") + raw;
        dialog->setDirectory(folder.path());
        dialog->selectFile(QFileInfo(path).fileName());
        QMetaObject::invokeMethod(dialog, "accept");
        settle();
        EXPECT_EQ(control<QLabel>(QStringLiteral("exportMessage"))->text(),
                  QStringLiteral("Saved to ") + path);
        EXPECT_EQ(control<QLabel>(QStringLiteral("exportMessage"))->palette().color(QPalette::WindowText),
                  Theme::color(ColorRole::secondary, QGuiApplication::palette()));

        const QString reference = folder.path() + QStringLiteral("/reference.") + raw;
        ASSERT_TRUE(HistoryExporter::export_(hub->sessions().archive(), format, hub->preferences().timeZone(),
                                             reference, hub->storeURL(), hub->clock().now())
                        .ok());
        QFile exported(path);
        QFile expected(reference);
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        EXPECT_EQ(exported.readAll(), expected.readAll()) << raw.toStdString();
    }

    // A cancelled dialog keeps the message; a refused destination replaces it.
    control(QStringLiteral("export/json"))->click();
    QMetaObject::invokeMethod(view->exportDialog(), "reject");
    settle();
    EXPECT_TRUE(
        control<QLabel>(QStringLiteral("exportMessage"))->text().startsWith(QStringLiteral("Saved to ")));
    control(QStringLiteral("export/csv"))->click();
    QFileDialog *dialog = view->exportDialog();
    // The dialog's own overwrite question waits on a loop of its own; the test answers it here.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDirectory(QFileInfo(*hub->storeURL()).absolutePath());
    dialog->selectFile(QStringLiteral("history.json"));
    QMetaObject::invokeMethod(dialog, "accept");
    settle();
    EXPECT_TRUE(control<QLabel>(QStringLiteral("exportMessage"))
                    ->text()
                    .startsWith(QStringLiteral("Export failed: ")));
    EXPECT_EQ(control<ElidedLabel>(QStringLiteral("storePath"))->fullText(), *hub->storeURL());
    // A failure reads as one: drawn red, not in the grey of a note, also once the screen has
    // moved into another window (which polishes its widgets again).
    const QColor failure = Theme::color(ColorRole::failure, QGuiApplication::palette());
    EXPECT_TRUE(drawsColor(control<QLabel>(QStringLiteral("exportMessage")), failure));
    QWidget window;
    view->setParent(&window);
    window.resize(view->size());
    window.show();
    settle();
    EXPECT_TRUE(drawsColor(control<QLabel>(QStringLiteral("exportMessage")), failure));
    EXPECT_FALSE(drawsColor(control<QLabel>(QStringLiteral("storePath")), failure));
    view->setParent(nullptr);
    view->show();
    settle();
    savePicture(view.get(), QStringLiteral("settings-data"));
}

// An export from the keys in a small window: its result shows in the page below the button,
// which stays in sight too, and the screen then rests. A folder deeper than the line is shown
// whole, over lines.
TEST_F(SettingsViewTest, AnExportFromTheKeysShowsItsResultInThePage)
{
    view->resize(680, 320);
    settle();
    auto *scroll = control<QScrollArea>(QStringLiteral("settingsScroll"));
    auto *exportCSV = control(QStringLiteral("export/csv"));
    auto *message = control<QLabel>(QStringLiteral("exportMessage"));
    const auto inSight = [scroll](QWidget *widget) {
        const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(at);
    };
    ASSERT_TRUE(tabTo(exportCSV));
    settle();
    ASSERT_TRUE(inSight(exportCSV));
    QTest::keyClick(exportCSV, Qt::Key_Space);
    QFileDialog *dialog = view->exportDialog();
    ASSERT_NE(dialog, nullptr);
    const QTemporaryDir folder;
    QString deep = folder.path();
    while (message->fontMetrics().horizontalAdvance(deep) < 2 * scroll->viewport()->width())
        deep += QStringLiteral("/focus-reports");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = deep + QStringLiteral("/stillwick-history.csv");
    dialog->setDirectory(deep);
    dialog->selectFile(QFileInfo(path).fileName());
    QMetaObject::invokeMethod(dialog, "accept");
    settle();
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Saved to ") + path);
    EXPECT_GE(message->height(), 2 * message->fontMetrics().lineSpacing()) << "broken over lines";
    EXPECT_TRUE(inSight(message));
    EXPECT_TRUE(inSight(exportCSV));
    expectComesToRest();
    EXPECT_TRUE(inSight(message));
    expectNothingCutOff(scroll);
}

} // namespace
