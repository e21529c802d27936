#include "WindowScenes.h"

#include "FullFileSystem.h"
#include "PlannerSignIn.h"
#include "planner/VerdaleHabit.h"
#include "planner/VerdaleTask.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/VerdaleRouting.h"
#include "shell/AppModel.h"
#include "views/common/Theme.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/settings/SettingsView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>
#include <memory>

namespace stillwick::screenshots {
namespace {

// A hub of the real services over fake seams in a home of its own (history, settings and the
// app's data folder), the clock fixed. The page owns it and drops its views before it.
class WindowHubPage : public QWidget {
public:
    // Signed in to the planner when asked: a refresh token waits in the keyring.
    explicit WindowHubPage(const QDateTime &now, bool signedIn = false)
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), m_fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", QDir(m_home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
        m_fakes.clock.setNow(now);
        if (signedIn)
            test::leaveSignIn(m_fakes);
        hub = std::make_unique<AppModel>(m_fakes.seams());
        hub->preferences().setTimeZone(QTimeZone::utc());
        hub->preferences().setPresetDurations({15, 25, 45, 60});
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~WindowHubPage() override
    {
        // The views read the hub while they go.
        controller.reset();
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        hub.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    QString home() const { return m_home.path(); }
    // The modes, and the planner's rules cut to them as deleting the others would leave them.
    void setModes(const QList<FocusMode> &modes)
    {
        hub->modes().setModes(modes);
        QSet<QUuid> ids;
        for (const FocusMode &mode : modes)
            ids.insert(mode.id);
        hub->preferences().setVerdaleRouting(hub->preferences().verdaleRouting().pruningModes(ids));
    }
    FakePlatform &fakes() { return m_fakes; }
    // The history's folder full from now on; false where that cannot be done.
    bool fillHistoryDisk()
    {
        m_disk = fullHistoryDisk(QDir(m_home.path()).filePath(QStringLiteral("data")));
        return m_disk != nullptr;
    }
    // Lets the hub's and the fakes' queued answers arrive.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;
    FakePlatform m_fakes;
    std::unique_ptr<test::FullFileSystem> m_disk;

public:
    std::unique_ptr<AppModel> hub;
    std::unique_ptr<MainWindowController> controller;
};

QList<FocusMode> windowModes(bool longName)
{
    QList<FocusMode> modes = everydayModes();
    if (longName)
        modes[0].name = QStringLiteral("Deep work on the quarterly planning document before the review");
    return modes;
}

// ---- Settings ------------------------------------------------------------------------------

// The Settings screen as tall as its form, so a picture shows every row of what it holds.
class SettingsPicture : public WindowHubPage {
public:
    using WindowHubPage::WindowHubPage;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const auto *scroll = findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
        return scroll && scroll->widget() ? scroll->widget()->heightForWidth(width) : 600;
    }
    QSize sizeHint() const override { return {680, heightForWidth(680)}; }
};

// Leaves only the named section (with its footer) on the form.
void showOnlySection(SettingsView &view, const QString &section)
{
    const auto *scroll = view.findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
    for (QWidget *part : scroll->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const bool keeps = part->objectName() == section || part->findChild<QGroupBox *>(section) != nullptr;
        part->setVisible(keeps);
    }
}

// Chrome with the extension and Firefox without it, both checked from the screen; Chromium
// started afterwards, never checked.
void setUpBrowsers(WindowHubPage &page, SettingsModel &model)
{
    FakePlatform &fakes = page.fakes();
    fakes.workspace.launch(QStringLiteral("google-chrome"), QStringLiteral("Chrome"));
    fakes.workspace.launch(QStringLiteral("firefox"), QStringLiteral("Firefox"));
    fakes.browserBridge.openTab(QStringLiteral("google-chrome"), QStringLiteral("https://example.org/"));
    fakes.browserBridge.setRunning(QStringLiteral("firefox"), true);
    fakes.browserBridge.setConnected(QStringLiteral("firefox"), false);
    model.checkBrowserAccess();
    WindowHubPage::settle();
    fakes.workspace.launch(QStringLiteral("chromium"), QStringLiteral("Chromium"));
    WindowHubPage::settle();
}

void setUpRouting(AppModel &hub, const QList<FocusMode> &modes)
{
    VerdaleTask report;
    report.id = QStringLiteral("t1");
    report.title = QStringLiteral("Write the report");
    report.categoryID = QStringLiteral("garden-club");
    VerdaleTask call = report;
    call.id = QStringLiteral("t2");
    call.title = QStringLiteral("Call the printer");
    hub.setVerdaleTasks({report, call});
    VerdaleRouting routing = hub.preferences().verdaleRouting();
    routing.minimumMinutes = 10;
    routing.maximumMinutes = 90;
    routing.setModeForCategory(modes.at(1).id, QStringLiteral("work"));
    routing.setModeForCategory(modes.at(2).id, QStringLiteral("garden-club"));
    routing.habitModeID = modes.at(4).id;
    routing.fallbackModeID = modes.at(2).id;
    routing.taskModeIDs = {{QStringLiteral("t1"), modes.at(0).id}, {QStringLiteral("t2"), modes.at(1).id}};
    hub.preferences().setVerdaleRouting(routing);
}

// States: "full" (the whole form as a new user sees it), "loop", "sounds", "sounds-failed" (a
// preview that could not be played), "alerts" (the notification service answering),
// "alerts-unavailable" (no service, though the desktop has a settings panel: the row says a
// service is needed), "alerts-nopanel" (no service, no panel), "alerts-browsers" (three running
// browsers: with the extension, without it, never checked), "routing" (categories with rules, a
// habit and fallback mode, two task exceptions), "data", "data-saved", "data-failed",
// "data-etcutc" (the zone Etc/UTC).
QWidget *settingsScreen(const QString &state, Context &context)
{
    auto *page = new SettingsPicture(context.now());
    AppModel &hub = *page->hub;
    const QList<FocusMode> modes = windowModes(false);
    page->setModes(modes);
    FakeNotifications &notifications = page->fakes().notifications;
    notifications.setSettingsKnown(state != QLatin1String("alerts-nopanel"));
    if (state.startsWith(QLatin1String("alerts-")) && state != QLatin1String("alerts-browsers"))
        notifications.setCanConnect(false);
    hub.notifications().refreshAuthorization();
    if (state == QLatin1String("loop")) {
        CycleSettings loop = hub.preferences().cycle();
        loop.isEnabled = true;
        loop.focusModeID = modes.at(0).id;
        loop.breakModeID = modes.at(3).id;
        loop.focusMinutes = 50;
        hub.preferences().setCycle(loop);
    }
    if (state == QLatin1String("routing"))
        setUpRouting(hub, modes);
    // A machine set to a zone the platform's list of zones leaves out.
    if (state == QLatin1String("data-etcutc"))
        hub.preferences().setTimeZone(QTimeZone(QByteArrayLiteral("Etc/UTC")));
    if (state.startsWith(QLatin1String("data"))) {
        hub.startSession(modes.at(2), 25 * 60);
        page->fakes().clock.advance(25 * 60);
        hub.sessions().end(true);
    }
    WindowHubPage::settle();

    auto *view = new SettingsView(hub);
    // The extension's folder, as an installed app keeps it beside its data.
    view->model().dataFolder = QStringLiteral(STILLWICK_SOURCE_DIR);
    // Started after the screen is up: the lines follow the browsers as they come.
    if (state == QLatin1String("alerts-browsers"))
        setUpBrowsers(*page, view->model());
    if (state == QLatin1String("data-saved"))
        view->model().exportTo(HistoryExporter::Format::csv,
                               QDir(page->home()).filePath(QStringLiteral("stillwick-history.csv")));
    if (state == QLatin1String("data-failed") && hub.storeURL())
        view->model().exportTo(HistoryExporter::Format::json, *hub.storeURL());
    // A preview where no sound can be played, as without an audio device.
    if (state == QLatin1String("sounds-failed")) {
        page->fakes().soundOutput.failure = QStringLiteral("Failed to open the audio device");
        view->model().preview(SoundEvent::breakEnd);
    }
    page->layout()->addWidget(view);

    const QString section = state.section(QLatin1Char('-'), 0, 0);
    if (section != QLatin1String("full"))
        showOnlySection(*view, section + QStringLiteral("Section"));
    return page;
}

// ---- The main window -------------------------------------------------------------------------

constexpr int titleBarHeight = 28;

// "<screen>-<session>": the sidebar on that screen; the session bar over it with no session
// ("idle"), one running ten minutes in ("running"), paused ("paused"), running for a planner
// task ("link"), running a mode with a very long name for a task ("longname"), or signed in to the
// planner with this week's tasks and today's habits, running for a task ("planner"); on a full
// disk, running ("save-failed") or after the session ended ("save-failed-idle"); running while
// the settings file is a link in a circle ("settings-save-failed"); with no session, the history
// exported from the keys on Settings, where the result's line comes below the fold ("exported").
QWidget *mainWindowScreen(const QString &state, Context &context)
{
    const QString screen = state.section(QLatin1Char('-'), 0, 0);
    const QString session = state.section(QLatin1Char('-'), 1);
    const bool planner = session == QLatin1String("planner");
    auto *page = new WindowHubPage(context.now(), planner);
    AppModel &hub = *page->hub;
    const QList<FocusMode> modes = windowModes(session == QLatin1String("longname"));
    page->setModes(modes);
    const bool saveFails = session.startsWith(QLatin1String("save-failed"));
    if (saveFails && !page->fillHistoryDisk()) {
        delete page;
        return nullptr;
    }
    if (planner) {
        WindowHubPage::settle();
        const auto task = [](const char *id, const char *title, int dayIndex, const char *dayID) {
            VerdaleTask t;
            t.id = QString::fromLatin1(id);
            t.title = QString::fromLatin1(title);
            t.dayIndex = dayIndex;
            t.dayID = QString::fromLatin1(dayID);
            return t;
        };
        hub.setVerdaleTasks({task("t1", "Write the quarterly report for the garden club", 2, "mon"),
                             task("t2", "Slides for Thursday's seminar", 2, "mon"),
                             task("t3", "Read chapter 3", 0, "sat")});
        VerdaleHabit stretch;
        stretch.id = QStringLiteral("h1");
        stretch.name = QStringLiteral("Stretch");
        hub.setVerdaleHabits({stretch});
    }
    if (session != QLatin1String("idle") && session != QLatin1String("exported")) {
        std::optional<SessionLink> link;
        if (session == QLatin1String("link") || session == QLatin1String("longname") || planner) {
            SessionLink task;
            task.id = QUuid(0x11a4c000, 0, 0x4000, 0xa0, 0, 0, 0, 0, 0, 0, 1);
            task.kind = LinkKind::task;
            task.taskID = QStringLiteral("t1");
            task.title = QStringLiteral("Write the quarterly report for the garden club");
            task.startedAt = context.now();
            link = task;
        }
        hub.startSession(modes.at(0), modes.at(0).defaultMinutes * 60.0, link);
        page->fakes().clock.advance(10 * 60 + 1);
        if (session == QLatin1String("paused"))
            hub.sessions().pause(PauseReason::user);
        if (saveFails && session.endsWith(QLatin1String("-idle")))
            hub.sessions().end(false);
    }
    if (session == QLatin1String("settings-save-failed"))
        breakSettingsFile(hub);
    (void)page->fakes().defaults->set(QString::fromLatin1(MainWindowScreen::key), screen);
    page->controller = std::make_unique<MainWindowController>(hub);
    page->controller->show();
    MainWindow *window = page->controller->window();
    // Offscreen there is no frame: a plain strip stands for the title bar and shows the title.
    auto *titleBar = new QLabel(window->windowTitle());
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setAlignment(Qt::AlignCenter);
    titleBar->setFixedHeight(titleBarHeight);
    titleBar->setFont(Theme::font(FontRole::headline));
    titleBar->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-bottom:1px solid %3")
            .arg(page->palette().color(QPalette::Button).name(),
                 page->palette().color(QPalette::WindowText).name(),
                 Theme::color(ColorRole::separator, page->palette()).name(QColor::HexArgb)));
    QObject::connect(window, &QWidget::windowTitleChanged, titleBar, &QLabel::setText);
    page->layout()->addWidget(titleBar);
    window->setParent(page);
    page->layout()->addWidget(window);
    window->show();
    WindowHubPage::settle();
    if (session == QLatin1String("exported")) {
        // Space on the export button the keys stand on; the file is chosen in its dialog.
        catchOnScreen(page, [page, window] {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QApplication::sendEvent(QApplication::focusWidget(), &space);
            }
            auto *settings = dynamic_cast<SettingsView *>(window->screenWidget());
            QFileDialog *dialog = settings ? settings->exportDialog() : nullptr;
            if (!dialog)
                return;
            dialog->setDirectory(page->home());
            dialog->selectFile(QStringLiteral("stillwick-history.csv"));
            QMetaObject::invokeMethod(dialog, "accept");
            WindowHubPage::settle();
            // As the window manager does once the dialog has gone.
            QApplication::setActiveWindow(window->window());
            WindowHubPage::settle();
        });
    }
    return page;
}

} // namespace

QList<Screen> windowScreens()
{
    return {
        {QStringLiteral("settings"), &settingsScreen},
        {QStringLiteral("main-window"), &mainWindowScreen},
    };
}

QList<Scenario> windowScenarios()
{
    // The main window's detail column at the window's default size; height 0 takes the form's.
    const QSize settings(680, 0);
    // With the strip that stands for the title bar over it.
    const QSize window(900, 620 + titleBarHeight);
    QList<Scenario> list;
    for (const char *state :
         {"full", "loop", "sounds", "sounds-failed", "alerts", "alerts-unavailable", "alerts-nopanel",
          "alerts-browsers", "routing", "data", "data-saved", "data-failed", "data-etcutc"})
        list.append({QStringLiteral("settings"), QString::fromLatin1(state), settings});
    for (const char *state :
         {"timer-idle", "timer-running", "timer-paused", "timer-link", "timer-planner", "modes-longname",
          "settings-running", "stats-paused", "history-link", "diagnostics-idle", "timer-save-failed",
          "history-save-failed-idle", "timer-settings-save-failed"})
        list.append({QStringLiteral("main-window"), QString::fromLatin1(state), window});
    // A box of the form, the sidebar's row and the session bar's button under the keyboard's
    // focus.
    list.append(withFocus({QStringLiteral("settings"), QStringLiteral("loop"), settings},
                          QStringLiteral("check"), QStringLiteral("loopEnabled")));
    list.append(withFocus({QStringLiteral("main-window"), QStringLiteral("timer-running"), window},
                          QStringLiteral("sidebar"), QStringLiteral("sidebar")));
    list.append(withFocus({QStringLiteral("main-window"), QStringLiteral("timer-running"), window},
                          QStringLiteral("pause"), QStringLiteral("sessionBarPause")));
    list.append(withFocus({QStringLiteral("main-window"), QStringLiteral("settings-exported"), window},
                          QStringLiteral("export"), QStringLiteral("export/csv")));
    return list;
}

} // namespace stillwick::screenshots
