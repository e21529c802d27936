// The hub on the real Linux backends, as the app builds it: under Xvfb and openbox, with a
// private session bus (screen saver, notification daemon, keyring) and a private system bus
// holding a fake logind (tests/support/run-with-x11 and run-with-fake-logind start them).
#include "LogCapture.h"
#include "TestSupport.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/BrowserBridgeServer.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LogindSleepWakeSource.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/NotificationService.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

SessionArchive storedHistory(const QString &path)
{
    // Reads the file through a store of its own, so the test sees what is on disk and not what the
    // hub holds in memory. A failed load is recorded and gives an empty archive, and the callers'
    // size checks then stop the test before they read a session.
    FakeClock clock;
    const Result<SessionArchive> archive = JSONSessionStore(path, clock).load();
    EXPECT_TRUE(archive.ok()) << qPrintable(archive.ok() ? QString() : archive.error().message);
    return archive.valueOr(SessionArchive::empty());
}

} // namespace

TEST(Desktop, TheHubRunsOnTheRealBackendsWithoutAWarning)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/support/run-with-x11";
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected())
        << "run through tests/support/run-with-fake-logind";
    // Declared outside the block below so that it outlives the hub and the platform, and warnings
    // logged while those are torn down are caught as well.
    test::LogCapture log(test::LogCapture::everyCategory);
    {
        // The hub is built on the platform's seams, so the platform is declared first and
        // destroyed last.
        LinuxPlatform platform;
        AppModel hub(platform.seams());
        AppModel::setShared(&hub);
        EXPECT_EQ(AppModel::shared(), &hub);

        EXPECT_TRUE(platform.seams().workspace.isSupported())
            << qPrintable(platform.seams().workspace.unsupportedReason());
        // Built here from the standard data location, independently of the hub, so a change of
        // folder or file name would be noticed; it would leave existing histories behind.
        const QString history = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/Stillwick/history.json");
        EXPECT_EQ(hub.storeURL(), history);

        // The extension's host finds the app on its socket.
        ASSERT_TRUE(platform.bridgeServer().isListening())
            << qPrintable(platform.bridgeServer().errorString());
        QLocalSocket host;
        host.connectToServer(platform.bridgeServer().socketPath());
        EXPECT_TRUE(host.waitForConnected(5000)) << qPrintable(host.errorString());
        host.abort();

        auto &sleep = static_cast<LogindSleepWakeSource &>(platform.seams().sleepWake);
        EXPECT_TRUE(sleep.systemSleepSupported());
        // The delay lock, the notification permission and the keyring are polled for, since they
        // may not be settled when the constructor returns.
        EXPECT_TRUE(test::waitUntil([&sleep] { return sleep.holdsSleepDelay(); }))
            << "a pause is saved before the computer sleeps";
        EXPECT_TRUE(test::waitUntil([&hub] {
            return hub.notifications().authorization() == NotificationService::Authorization::authorized;
        }));
        EXPECT_TRUE(hub.notifications().actionsSupported());
        EXPECT_TRUE(test::waitUntil([&hub] { return hub.isStartupFinished(); })) << "the keyring answered";

        const FocusMode mode = hub.modes().mode(std::nullopt, ModeKind::focus);
        hub.startSession(mode, 60);
        // There is no wait here: the session has to be on disk by the time startSession() returns.
        ASSERT_TRUE(QFileInfo::exists(history));
        SessionArchive stored = storedHistory(history);
        ASSERT_EQ(stored.sessions.size(), 1);
        EXPECT_EQ(stored.sessions.constFirst().status, SessionStatus::running);
        EXPECT_EQ(stored.sessions.constFirst().modeName, mode.name);

        hub.sessions().end(true);
        stored = storedHistory(history);
        // Ending must update the stored record in place: still one session, now cancelled, not a
        // second entry beside the running one.
        ASSERT_EQ(stored.sessions.size(), 1);
        EXPECT_EQ(stored.sessions.constFirst().status, SessionStatus::cancelled);
        // The shared pointer is cleared while the hub still exists, as the hub is destroyed at the
        // end of this block.
        AppModel::setShared(nullptr);
    }
    // Checked only after the block, when start, session and teardown have all had their chance to
    // log something.
    EXPECT_TRUE(log.problems().isEmpty()) << qPrintable(log.problems().join(QLatin1Char('\n')));
}
