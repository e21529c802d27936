#pragma once

#include "platform/linux/NativeMessageReader.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QLocalSocket;
class QSocketNotifier;

namespace stillwick {

class Clock;
class ClockTimer;

// The native-messaging host: the `stillwick` binary as a browser starts it for our extension.
// It relays between the browser (length-prefixed JSON on standard input and output) and the
// running app (the same framing on the app's owner-only local socket), checking every message
// both ways. It lives as long as the browser keeps the extension's port open; while the app is
// not running it keeps trying to reach it. While the app does not read what the host passes on,
// the host stops reading the browser, so what waits for the app stays bounded. Bad input from
// the browser ends the host with an
// error on standard error (which the browser logs); bad input from the app drops that
// connection only.
class NativeMessagingHost : public QObject {
    Q_OBJECT
public:
    struct Options {
        int inputFd = 0;
        int outputFd = 1;
        QString socketPath;
        // The extension's origin (Chromium) or add-on id (Firefox), as the browser gave it.
        QString origin;
        double retrySeconds = 2.0;
    };

    // Bytes waiting for the app beyond which the host stops reading the browser, and the level
    // they must fall to before it reads again.
    static constexpr qsizetype maxPendingToApp = 1024 * 1024;
    static constexpr qsizetype resumePendingToApp = 64 * 1024;

    NativeMessagingHost(Options options, Clock &clock, QObject *parent = nullptr);
    ~NativeMessagingHost() override;

    // Starts reading the browser and reaching for the app.
    void start();

    // Whether the arguments are a browser starting the host: Chromium passes the extension's
    // origin, Firefox the path of our host manifest and the add-on id. Fills `origin`.
    static bool isHostLaunch(const QStringList &arguments, QString *origin = nullptr);
    // Host mode as main() runs it: no display, no tray, no other service.
    static int run(int argc, char **argv);

Q_SIGNALS:
    // The host is done: 0 when the browser closed the port, 1 after an error (`reason`).
    void finished(int exitCode, const QString &reason);
    void appConnected();
    void appDisconnected();

private:
    void readBrowser();
    void handleBrowserMessage(const QJsonObject &message);
    bool writeBrowser(const QJsonObject &message);
    void connectApp();
    void onAppConnected();
    void readApp();
    void appDrained();
    void setBrowserPaused(bool paused);
    void dropApp(const QString &reason);
    void scheduleRetry();
    void finish(int exitCode, const QString &reason);

    Options m_options;
    Clock &m_clock;
    NativeMessageReader m_browserReader;
    NativeMessageReader m_appReader;
    QSocketNotifier *m_browserNotifier = nullptr;
    QLocalSocket *m_app = nullptr;
    bool m_appReady = false;
    bool m_browserPaused = false; // not reading the browser until the app catches up
    std::optional<QJsonObject> m_extensionHello;
    std::unique_ptr<ClockTimer> m_retry;
    bool m_finished = false;
};

} // namespace stillwick
