// The app's diagnostics against the real desktop services, as a user runs them from the
// diagnostics screen: Xvfb with openbox, a private session bus with or without a notification
// server (python3-dbusmock), headless Chromium with or without our extension, ALSA playing into
// a file or into no device, a history folder that can or cannot be written, and
// tools/fake-planner signed in or not. Each row is checked as the screen shows it: its status
// and its detail. ALSA reads its settings once per process, so each test runs in a process of
// its own (tests/app/CMakeLists.txt).
#include "AwaitTask.h"
#include "BrowserDrivers.h"
#include "FakePlannerProcess.h"
#include "TestSupport.h"
#include "app/StillwickApp.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdaleWeek.h"
#include "platform/linux/BrowserBridgeServer.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/NativeHostInstaller.h"
#include "sessions/PreferencesStore.h"
#include "shell/AppModel.h"
#include "shell/Diagnostics.h"
#include "shell/NotificationService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace stillwick {
// Read by gtest for the rows it prints.
void PrintTo(const DiagnosticItem &item, std::ostream *out)
{
    *out << toString(item.status).toStdString() << " " << item.title.toStdString() << ": "
         << item.detail.toStdString();
}
} // namespace stillwick

using namespace stillwick;
using namespace stillwick::test;

namespace {

using S = DiagnosticStatus;

constexpr int browserTimeoutMs = 30000;
constexpr const char *needsAProcess =
    "needs a process of its own (ctest gives it one; else use --gtest_filter)";

const QString noNotificationService = QStringLiteral(
    "No notification service is running, so session-end alerts show in the app's own banner\\. "
    "A notification service is needed: start your desktop's, or one such as dunst\\.");

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAll());
}

bool succeeds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The notification server of python3-dbusmock on this test's session bus.
class NotificationServer {
public:
    ~NotificationServer() { stop(); }
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                         QStringLiteral("--template"), QStringLiteral("notification_daemon")});
        return m_process.waitForStarted(5000) &&
               succeeds(QStringLiteral("gdbus"),
                        {QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                         QStringLiteral("10"), QStringLiteral("org.freedesktop.Notifications")});
    }
    void stop() { stopProcess(m_process); }

private:
    QProcess m_process;
};

class DiagnosticsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            m_saved.append({name, qgetenv(name)});
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        // Chromium leaves its temporary files in the test's home.
        qputenv("TMPDIR", m_home.path().toLocal8Bit());
        ASSERT_TRUE(m_processes.isValid());
        startForeignBrowser();

        // The planner's read-only settings point at the fake planner.
        ASSERT_TRUE(m_planner.isRunning());
        QDir().mkpath(m_home.path() + QStringLiteral("/config/Stillwick"));
        QFile settings(m_home.path() + QStringLiteral("/config/Stillwick/app.stillwick.Stillwick.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(
            QJsonDocument(QJsonObject{
                              {QString::fromLatin1(VerdaleConfig::apiBaseURLKey), m_planner.apiBase()},
                              {QString::fromLatin1(VerdaleConfig::apiKeyKey),
                               QString::fromLatin1(FakePlannerProcess::apiKey)},
                              {QString::fromLatin1(VerdaleConfig::identitySignInURLKey), m_planner.origin()},
                              {QString::fromLatin1(VerdaleConfig::identityTokenURLKey), m_planner.origin()},
                          })
                .toJson());
        settings.close();
        // `stillwick --install-browser-hosts` in this home.
        for (const NativeHostInstaller::Outcome &outcome :
             NativeHostInstaller::install(QStringLiteral(STILLWICK_BINARY)))
            ASSERT_NE(outcome.result, NativeHostInstaller::Outcome::Result::failed)
                << outcome.error.toStdString();
        ASSERT_TRUE(m_pages.start());
    }

    void TearDown() override
    {
        m_foreignBrowser.kill();
        m_foreignBrowser.waitForFinished(5000);
        m_chromium.reset();
        m_app.reset();
        m_platform.reset();
        for (const auto &[name, value] : m_saved)
            qputenv(name, value);
        for (auto &window : m_windows) {
            window->kill();
            window->waitForFinished(5000);
        }
        if (!m_mounted.isEmpty())
            succeeds(QStringLiteral("umount"), {m_mounted});
    }

    // Where no namespace of its own hides them, the machine runs browsers of its own, and other
    // tests run theirs: one stands in for them, a process named like Firefox. The app looks for
    // browsers only in this test's process table, which lists the browsers it started.
    void startForeignBrowser()
    {
        const QString program = m_home.path() + QStringLiteral("/elsewhere/firefox");
        QDir().mkpath(QFileInfo(program).path());
        ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), program));
        m_foreignBrowser.start(program, {QStringLiteral("600")});
        ASSERT_TRUE(m_foreignBrowser.waitForStarted(5000));
    }
    void listInProcessTable(qint64 pid)
    {
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(
            QFile::link(QStringLiteral("/proc/%1").arg(pid), m_processes.filePath(QString::number(pid))));
    }

    // ALSA's default device: a WAV file the test reads, or a sound card that is not there. ALSA
    // reads it once per process: false for a second test of a process, which cannot choose.
    bool playSoundsInto(const std::optional<QString> &wav)
    {
        static bool configured = false;
        if (std::exchange(configured, true))
            return false;
        const QByteArray device = wav ? "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                            wav->toUtf8() + "\"; format \"wav\" }\n"
                                      : QByteArray("pcm.!default { type hw; card \"NoSuchCard\" }\n");
        return writeFile(m_home.path() + QStringLiteral("/.asoundrc"), device);
    }

    // The app as it runs on the desktop: its real services, started.
    void startApp()
    {
        m_platform = std::make_unique<LinuxPlatform>(m_processes.path());
        m_app = std::make_unique<StillwickApp>(m_platform->seams());
        ASSERT_TRUE(waitUntil([&] { return hub().isStartupFinished(); }));
    }
    AppModel &hub() { return m_app->hub(); }

    // A test window with WM_CLASS (name, name), managed by openbox; the last one started has
    // the focus.
    void startWindow(const QString &name)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(STILLWICK_TEST_WINDOW),
                       {QStringLiteral("-name"), name, QStringLiteral("--class"), name});
        ASSERT_TRUE(process->waitForStarted(5000));
        m_windows.push_back(std::move(process));
        ASSERT_TRUE(waitUntil(
            [&] {
                return !run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--classname"), QLatin1Char('^') + name + QLatin1Char('$')})
                            .trimmed()
                            .isEmpty();
            },
            10000));
    }

    void startChromium(bool withExtension)
    {
        const QString manifestPath =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/chromium/NativeMessagingHosts/app.stillwick.stillwick.json");
        const QJsonObject manifest = QJsonDocument::fromJson(readFile(manifestPath)).object();
        ASSERT_FALSE(manifest.isEmpty()) << manifestPath.toStdString();
        m_chromium = std::make_unique<Chromium>();
        QString error;
        ASSERT_TRUE(m_chromium->start(
            m_pages.url(QStringLiteral("allowed.test"), QStringLiteral("/reading")),
            withExtension ? QStringLiteral(STILLWICK_SOURCE_DIR "/browser-extension") : QString(), manifest,
            &error))
            << error.toStdString();
        listInProcessTable(m_chromium->processId());
        if (withExtension) {
            ASSERT_TRUE(waitUntil(
                [&] { return !m_platform->bridgeServer().extensions(QStringLiteral("chromium")).isEmpty(); },
                browserTimeoutMs))
                << "the extension did not connect";
        }
    }

    // The history folder can no longer be written: a read-only bind mount where this test runs
    // in a mount namespace of its own (tests/support/run-isolated), else a file in the
    // folder's place (root writes through permissions).
    QString makeHistoryFolderReadOnly()
    {
        const QString folder = QFileInfo(*hub().storeURL()).absolutePath();
        if (qgetenv("STILLWICK_ISOLATED") == "inside" &&
            succeeds(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder})) {
            m_mounted = folder;
            if (succeeds(QStringLiteral("mount"),
                         {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder}))
                return QStringLiteral("read-only bind mount");
        }
        QDir(folder).removeRecursively();
        QFile file(folder);
        file.open(QIODevice::WriteOnly);
        return QStringLiteral("a file in the folder's place");
    }

    void signIn()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QTimeZone zone = hub().preferences().timeZone();
        // Two tasks for today, one habit done today.
        const QString today = VerdaleWeek::dayIDs().at(VerdaleWeek::dayIndex(now, zone));
        const QJsonArray tasks{QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")},
                                           {QStringLiteral("text"), QStringLiteral("Write the report")}},
                               QJsonObject{{QStringLiteral("id"), QStringLiteral("t2")},
                                           {QStringLiteral("text"), QStringLiteral("Review")}}};
        m_planner.seed(QJsonObject{
            {QStringLiteral("planner"),
             QJsonObject{{VerdaleWeek::weekID(now, zone),
                          QJsonObject{{QStringLiteral("days"),
                                       QJsonArray{QJsonObject{{QStringLiteral("id"), today},
                                                              {QStringLiteral("tasks"), tasks}}}}}}}},
            {QStringLiteral("habits"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("h1")},
                                    {QStringLiteral("name"), QStringLiteral("Read")}}}},
        });
        await(hub().verdaleAuth().signIn(QString::fromLatin1(FakePlannerProcess::email),
                                         QString::fromLatin1(FakePlannerProcess::password)));
        ASSERT_TRUE(hub().verdaleAuth().isSignedIn());
    }

    // "Run all checks", until the last row is in.
    QMap<QString, DiagnosticItem> runAll()
    {
        await(hub().diagnostics().runAll(), 120000);
        QMap<QString, DiagnosticItem> rows;
        for (const DiagnosticItem &item : hub().diagnostics().items())
            rows.insert(item.title, item);
        return rows;
    }

    // Short paths: Chromium's socket in the temporary folder must fit a socket address.
    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/home-XXXXXX")};
    QTemporaryDir m_runtime{QDir::tempPath() + QStringLiteral("/run-XXXXXX")};
    QTemporaryDir m_processes;
    QProcess m_foreignBrowser;
    QList<std::pair<const char *, QByteArray>> m_saved;
    FakePlannerProcess m_planner;
    HttpPages m_pages;
    std::unique_ptr<LinuxPlatform> m_platform;
    std::unique_ptr<StillwickApp> m_app;
    std::unique_ptr<Chromium> m_chromium;
    std::vector<std::unique_ptr<QProcess>> m_windows;
    QString m_mounted;
};

void expectRow(const QMap<QString, DiagnosticItem> &rows, const QString &title, S status,
               const QString &detailPattern, std::optional<DiagnosticFix> fix = std::nullopt)
{
    SCOPED_TRACE(title.toStdString());
    ASSERT_TRUE(rows.contains(title)) << "rows: " << rows.keys().join(QStringLiteral(", ")).toStdString();
    const DiagnosticItem &item = rows[title];
    EXPECT_EQ(item.status, status) << ::testing::PrintToString(item);
    EXPECT_TRUE(
        QRegularExpression(QLatin1Char('^') + detailPattern + QLatin1Char('$')).match(item.detail).hasMatch())
        << ::testing::PrintToString(item);
    EXPECT_EQ(item.fix, fix) << ::testing::PrintToString(item);
}

} // namespace

TEST_F(DiagnosticsDesktopTest, OnADesktopWithEverythingEachRowPassesAndItFollowsWhatGoesAway)
{
    NotificationServer notifications;
    ASSERT_TRUE(notifications.start());
    const QString wav = m_home.path() + QStringLiteral("/sound.wav");
    if (!playSoundsInto(wav))
        GTEST_SKIP() << needsAProcess;
    startApp();
    startWindow(QStringLiteral("spare"));
    startWindow(QStringLiteral("front"));
    startChromium(true);
    signIn();

    QMap<QString, DiagnosticItem> rows = runAll();
    EXPECT_EQ(rows.size(), 9);
    expectRow(rows, QStringLiteral("Session engine"), S::passed,
              QStringLiteral("\\d+ internal checks passed"));
    expectRow(rows, QStringLiteral("History file"), S::passed,
              QStringLiteral("Writable · 0 sessions stored"));
    expectRow(rows, QStringLiteral("Notifications"), S::passed,
              QStringLiteral("Allowed — session-end alerts will appear"));
    expectRow(rows, QStringLiteral("Website blocking · Chromium"), S::passed,
              QStringLiteral("Allowed — reading its front tab"));
    expectRow(rows, QStringLiteral("Hiding apps"), S::passed, QStringLiteral("Hid spare and restored it"));
    expectRow(rows, QStringLiteral("Sounds"), S::passed,
              QStringLiteral("Played Glass — you should have just heard it"));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(wav).size() > 44; })) << "nothing was played into the file";
    expectRow(rows, QStringLiteral("Installed apps"), S::passed,
              QStringLiteral("[1-9]\\d* apps available to pick from"), DiagnosticFix::rescanApps);
    // No tray host on this bus: the main window is where the app lives.
    expectRow(rows, QStringLiteral("Menu bar icon"), S::needsAttention,
              QStringLiteral("Loaded as a template, so it adapts to light and dark · No system tray on this "
                             "desktop, so Stillwick lives in its main window; on GNOME, the AppIndicator "
                             "extension adds a tray"));
    expectRow(rows, QStringLiteral("Verdale"), S::passed,
              QStringLiteral("Signed in as ada@example.com · today's tasks 2 · habits 1 \\(0 done\\) · "
                             "nothing accepted yet · queue 0"));
    // The spare window was shown again.
    EXPECT_FALSE(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--classname"), QStringLiteral("^spare$")})
                     .trimmed()
                     .isEmpty());

    // The notification server stops and the browser quits: the next run says so at once.
    notifications.stop();
    m_chromium->stop();
    ASSERT_TRUE(
        waitUntil([&] { return m_platform->bridgeServer().extensions(QStringLiteral("chromium")).isEmpty(); },
                  browserTimeoutMs));
    rows = runAll();
    EXPECT_EQ(rows.size(), 9);
    expectRow(rows, QStringLiteral("Notifications"), S::failed, noNotificationService);
    expectRow(rows, QStringLiteral("Website blocking"), S::skipped,
              QStringLiteral("No supported browser is running. Open Firefox or Chrome and run again."));
}

TEST_F(DiagnosticsDesktopTest, OnADesktopWithNothingEachRowSaysWhatIsMissing)
{
    // No notification server, a browser without the extension, no sound card, a history folder
    // that cannot be written, nobody signed in, and no other application to hide.
    if (!playSoundsInto(std::nullopt))
        GTEST_SKIP() << needsAProcess;
    startApp();
    startChromium(false);
    const QString how = makeHistoryFolderReadOnly();
    std::printf("history folder made unwritable with %s\n", qPrintable(how));
    const QString folder = QDir::toNativeSeparators(QFileInfo(*hub().storeURL()).absolutePath());

    const QMap<QString, DiagnosticItem> rows = runAll();
    EXPECT_EQ(rows.size(), 9);
    expectRow(rows, QStringLiteral("History file"), S::failed,
              QStringLiteral("Cannot write to ") + QRegularExpression::escape(folder) +
                  QStringLiteral(": .+"));
    expectRow(rows, QStringLiteral("Notifications"), S::failed, noNotificationService);
    expectRow(
        rows, QStringLiteral("Website blocking · Chromium"), S::needsAttention,
        QStringLiteral("Stillwick's extension is not connected in Chromium, so its tabs cannot be blocked."),
        DiagnosticFix::openAutomationSettings);
    expectRow(rows, QStringLiteral("Hiding apps"), S::skipped,
              QStringLiteral("No spare app to test with. Open another app and run again."));
    expectRow(
        rows, QStringLiteral("Sounds"), S::failed,
        QStringLiteral("Glass could not be played: no sound output is available \\(libcanberra: File or "
                       "data not found\\)"));
    expectRow(rows, QStringLiteral("Verdale"), S::skipped,
              QStringLiteral("Not signed in — Stillwick works fine without it"));
}
