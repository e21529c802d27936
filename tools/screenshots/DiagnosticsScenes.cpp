#include "DiagnosticsScenes.h"

#include "FullFileSystem.h"
#include "blocking/InstalledApps.h"
#include "planner/VerdaleConfig.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/Diagnostics.h"
#include "views/diagnostics/DiagnosticsModel.h"
#include "views/diagnostics/DiagnosticsView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>
#include <memory>

namespace stillwick::screenshots {
namespace {

// The hub in a home of its own, so the history folder check writes into scratch.
class DiagnosticsPage : public QWidget {
public:
    // With `history`, the history file holds it when the hub starts.
    explicit DiagnosticsPage(const QDateTime &now, const QByteArray &history = {})
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), m_fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", QDir(m_home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
        if (!history.isEmpty()) {
            const QString folder = QDir(m_home.path()).filePath(QStringLiteral("data/Stillwick"));
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/history.json"));
            if (file.open(QIODevice::WriteOnly))
                file.write(history);
        }
        m_fakes.clock.setNow(now);
        // A planner is set up and nobody is signed in.
        (void)m_fakes.defaults->set(QString::fromLatin1(VerdaleConfig::apiKeyKey),
                                    QStringLiteral("screenshot-key"));
        m_hub = std::make_unique<AppModel>(m_fakes.seams());
        m_hub->preferences().setTimeZone(QTimeZone::utc());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~DiagnosticsPage() override
    {
        // The view reads the hub while it goes.
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        m_hub.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    AppModel &hub() { return *m_hub; }
    FakePlatform &fakes() { return m_fakes; }
    // The history's folder full from now on; false where that cannot be done.
    bool fillHistoryDisk()
    {
        m_disk = fullHistoryDisk(QDir(m_home.path()).filePath(QStringLiteral("data")));
        return m_disk != nullptr;
    }

    // The installed applications are scanned on a thread of their own in real time; scanned
    // before the run, they leave the clock to the hiding test, so the run's time is the same
    // on every machine.
    void scanApplications()
    {
        m_hub->installedApps().reload();
        QElapsedTimer waited;
        waited.start();
        while (m_hub->installedApps().isLoading() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Moves the fake clock under the hiding test's waits until the run is over.
    void finishRun()
    {
        QElapsedTimer waited;
        waited.start();
        while (m_hub->diagnostics().isRunning() && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_hub->diagnostics().isRunning())
                m_fakes.clock.advance(0.05);
        }
    }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;
    FakePlatform m_fakes;
    std::unique_ptr<test::FullFileSystem> m_disk;
    std::unique_ptr<AppModel> m_hub;
};

QList<Diagnostics::EngineResult> engineResults(int count, const QStringList &failed)
{
    QList<Diagnostics::EngineResult> results;
    for (const QString &name : failed)
        results.append({name, false});
    for (int i = int(failed.size()); i < count; ++i)
        results.append({QStringLiteral("check %1").arg(i), true});
    return results;
}

} // namespace

// "empty", "running", "results" (every status), "allgood", "narrow", "save-failed" (all good
// but for a session that could not be saved onto a full disk), and "faults" (a history cut short
// and set aside, no sound output, and opaque tray artwork).
QWidget *diagnosticsScreen(const QString &state, Context &context)
{
    const bool faults = state == QLatin1String("faults");
    auto *page = new DiagnosticsPage(context.now(),
                                     faults ? QByteArray(R"({"sessions": [{"id": "8C1)") : QByteArray());
    AppModel &hub = page->hub();
    FakePlatform &fakes = page->fakes();
    if (state == QLatin1String("save-failed")) {
        if (!page->fillHistoryDisk()) {
            delete page;
            return nullptr;
        }
        hub.sessions().start(everydayModes().at(0), 25 * 60);
    }
    const bool mixed = state == QLatin1String("results") || state == QLatin1String("narrow");
    hub.diagnostics().runSelfCheck = [mixed] {
        return mixed
                   ? engineResults(489, {QStringLiteral("A session that was running is recovered as paused"),
                                         QStringLiteral("Sound names include the three built-in ones")})
                   : engineResults(489, {});
    };
    hub.diagnostics().trayArtwork = [mixed, faults] {
        return Diagnostics::TrayArtwork{true, !faults, true, !mixed};
    };
    if (faults)
        fakes.soundOutput.failure =
            QStringLiteral("no sound output is available (libcanberra: File or data not found)");
    // A spare application for the hiding test, and the one in front.
    fakes.workspace.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    fakes.workspace.activate(QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"));
    fakes.browserBridge.openTab(QStringLiteral("chromium"), QStringLiteral("https://example.com/"));
    if (mixed) {
        fakes.notifications.setCanConnect(false);
        fakes.browserBridge.setRunning(QStringLiteral("firefox-esr"), true);
        fakes.browserBridge.setConnected(QStringLiteral("firefox-esr"), false);
        hub.preferences().setSoundsEnabled(false);
    }

    auto *model = new DiagnosticsModel(hub);
    page->layout()->addWidget(new DiagnosticsView(model));
    if (state != QLatin1String("empty")) {
        page->scanApplications();
        model->run();
        if (state != QLatin1String("running"))
            page->finishRun();
    }
    return page;
}

} // namespace stillwick::screenshots
