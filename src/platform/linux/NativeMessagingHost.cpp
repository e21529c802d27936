/*
 * Relays native messages between a browser, on a pair of file descriptors, and the app, on a local
 * socket. Each direction has its own reader and checks a message before passing it on. The
 * browser's side decides how long the host lives: its end or an error there leads to finish(). The
 * app may come and go, with connectApp(), dropApp() and scheduleRetry() forming a loop that runs
 * until then. m_appReady is true only after the socket's owner has been checked, and no message
 * passes in either direction without it.
 */
#include "NativeMessagingHost.h"

#include "platform/Clock.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/PeerCredentials.h"
#include "platform/linux/SystemClock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace stillwick {
namespace {

constexpr qsizetype readChunk = 16 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void printError(const QString &text)
{
    std::fprintf(stderr, "stillwick native-messaging host: %s\n", qPrintable(text));
}

} // namespace

NativeMessagingHost::NativeMessagingHost(Options options, Clock &clock, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_clock(clock)
{
}

NativeMessagingHost::~NativeMessagingHost() = default;

bool NativeMessagingHost::isHostLaunch(const QStringList &arguments, QString *origin)
{
    // Chromium browsers pass the calling extension's origin as the first argument.
    if (arguments.size() >= 2 && arguments.at(1).startsWith(QLatin1String("chrome-extension://"))) {
        if (origin)
            *origin = arguments.at(1);
        return true;
    }
    const QString manifestName = QLatin1String(BrowserProtocol::hostName) + QStringLiteral(".json");
    // Firefox passes the manifest's path and then the add-on id. Requiring our manifest's file
    // name, and no leading dash on the id, keeps ordinary command lines from matching.
    if (arguments.size() >= 3 && QFileInfo(arguments.at(1)).fileName() == manifestName &&
        !arguments.at(2).startsWith(QLatin1Char('-'))) {
        if (origin)
            *origin = arguments.at(2);
        return true;
    }
    return false;
}

int NativeMessagingHost::run(int argc, char **argv)
{
    // A browser that has gone away must not kill the host in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    Options options;
    isHostLaunch(QCoreApplication::arguments(), &options.origin);
    options.socketPath = BrowserProtocol::socketPath();
    SystemClock clock;
    NativeMessagingHost host(options, clock);
    // Queued, because start() can already emit finished() before exec() runs, and exit() has no
    // effect without a running event loop.
    QObject::connect(
        &host, &NativeMessagingHost::finished, &app,
        [](int exitCode, const QString &reason) {
            if (exitCode != 0)
                printError(reason);
            QCoreApplication::exit(exitCode);
        },
        Qt::QueuedConnection);
    host.start();
    return app.exec();
}

void NativeMessagingHost::start()
{
    m_browserNotifier = new QSocketNotifier(m_options.inputFd, QSocketNotifier::Read, this);
    connect(m_browserNotifier, &QSocketNotifier::activated, this, &NativeMessagingHost::readBrowser);
    connectApp();
}

void NativeMessagingHost::readBrowser()
{
    QByteArray chunk(readChunk, Qt::Uninitialized);
    // One read per activation, of at most 16 KiB; the notifier fires again while more is waiting.
    const ssize_t count = ::read(m_options.inputFd, chunk.data(), chunk.size());
    if (count < 0) {
        // An interrupted read or one with no data is no failure: the notifier stays on and the
        // next activation tries again.
        if (errno != EINTR && errno != EAGAIN)
            finish(1, QStringLiteral("cannot read from the browser: %1").arg(systemError(errno)));
        return;
    }
    if (count == 0) {
        // A descriptor at its end stays readable, so an enabled notifier would keep firing. Ending
        // between messages is the normal exit with 0, ending inside one is an error.
        m_browserNotifier->setEnabled(false);
        if (const QString error = m_browserReader.finish(); !error.isEmpty())
            finish(1, QStringLiteral("bad input from the browser: %1").arg(error));
        else
            finish(0, QStringLiteral("the browser closed the connection"));
        return;
    }
    chunk.truncate(count);
    m_browserReader.append(chunk);
    // One chunk can hold several messages, and handling any of them may end the host, hence the
    // check on each round.
    while (!m_finished) {
        const NativeMessageReader::Result result = m_browserReader.next();
        if (result.status == NativeMessageReader::Status::needMore)
            return;
        if (result.status == NativeMessageReader::Status::error) {
            finish(1, QStringLiteral("bad input from the browser: %1").arg(result.error));
            return;
        }
        handleBrowserMessage(result.message);
    }
}

void NativeMessagingHost::handleBrowserMessage(const QJsonObject &message)
{
    if (const QString error = BrowserProtocol::checkFromExtension(message); !error.isEmpty()) {
        finish(1, QStringLiteral("bad message from the browser: %1").arg(error));
        return;
    }
    // The app learns which extension is there from its hello, also when it connects later.
    if (message.value(QLatin1String("type")).toString() == QLatin1String("hello"))
        m_extensionHello = message;
    // A reply while the app is away answers a request nobody waits for any more.
    if (!m_appReady)
        return;
    m_app->write(NativeMessageReader::encode(message));
    // The socket queues what the app has not read yet. Above this mark reading from the browser
    // stops, until appDrained() sees the queue down at the resume mark. Messages already in the
    // reader are still passed on.
    if (m_app->bytesToWrite() > maxPendingToApp)
        setBrowserPaused(true);
}

void NativeMessagingHost::appDrained()
{
    if (m_browserPaused && m_app && m_app->bytesToWrite() <= resumePendingToApp)
        setBrowserPaused(false);
}

// After finish() only the flag changes, so a late resume cannot switch reading on again.
void NativeMessagingHost::setBrowserPaused(bool paused)
{
    m_browserPaused = paused;
    // The browser's writes then wait in the pipe, and the browser itself holds back.
    if (m_browserNotifier && !m_finished)
        m_browserNotifier->setEnabled(!paused);
}

// Returns false only after calling finish(), so the caller just has to stop.
bool NativeMessagingHost::writeBrowser(const QJsonObject &message)
{
    const QByteArray bytes = NativeMessageReader::encode(message);
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write() may take only a part: if it takes 60 of 100 bytes, the next round sends the 40
        // that start at offset 60.
        const ssize_t count =
            ::write(m_options.outputFd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // Arrives as an error code because run() ignores SIGPIPE. A browser that has closed
            // its end counts as a normal exit.
            if (errno == EPIPE)
                finish(0, QStringLiteral("the browser closed the connection"));
            else
                finish(1, QStringLiteral("cannot write to the browser: %1").arg(systemError(errno)));
            return false;
        }
        written += count;
    }
    return true;
}

void NativeMessagingHost::connectApp()
{
    // Clears the timer that led here; scheduleRetry() does nothing while m_retry is set.
    m_retry.reset();
    if (m_finished || m_app)
        return;
    auto *socket = new QLocalSocket(this);
    // Set before connecting, because signals can arrive during connectToServer() and the handlers
    // below compare their socket with m_app.
    m_app = socket;
    connect(socket, &QLocalSocket::connected, this, &NativeMessagingHost::onAppConnected);
    connect(socket, &QLocalSocket::readyRead, this, &NativeMessagingHost::readApp);
    connect(socket, &QLocalSocket::bytesWritten, this, &NativeMessagingHost::appDrained);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (socket == m_app)
            dropApp({});
    });
    // Covers attempts that never connected, such as when the app is not running. An error on a
    // socket that is still connected is left to the disconnected signal.
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        if (socket == m_app && socket->state() != QLocalSocket::ConnectedState)
            dropApp({});
    });
    socket->connectToServer(m_options.socketPath);
}

void NativeMessagingHost::onAppConnected()
{
    // Comes before anything is written, so a socket that another user owns receives nothing and
    // the host ends instead of retrying.
    if (!PeerCredentials::isSameUser(m_app->socketDescriptor())) {
        finish(1, QStringLiteral("the app's socket %1 belongs to another user").arg(m_options.socketPath));
        return;
    }
    m_appReady = true;
    m_app->write(NativeMessageReader::encode({
        {QStringLiteral("type"), QStringLiteral("host")},
        {QStringLiteral("protocol"), BrowserProtocol::version},
        {QStringLiteral("origin"), m_options.origin},
    }));
    // Repeated on every new connection, so an app that was restarted gets the hello without the
    // extension sending it again.
    if (m_extensionHello)
        m_app->write(NativeMessageReader::encode(*m_extensionHello));
    Q_EMIT appConnected();
}

void NativeMessagingHost::readApp()
{
    if (!m_appReady)
        return;
    m_appReader.append(m_app->readAll());
    while (m_appReady && !m_finished) {
        const NativeMessageReader::Result result = m_appReader.next();
        if (result.status == NativeMessageReader::Status::needMore)
            return;
        if (result.status == NativeMessageReader::Status::error) {
            // Bad input from the app costs only this connection and a retry follows, while bad
            // input from the browser ends the host.
            dropApp(QStringLiteral("bad input from the app: %1").arg(result.error));
            return;
        }
        if (const QString error = BrowserProtocol::checkRequest(result.message); !error.isEmpty()) {
            dropApp(QStringLiteral("bad request from the app: %1").arg(error));
            return;
        }
        if (!writeBrowser(result.message))
            return;
    }
}

void NativeMessagingHost::dropApp(const QString &reason)
{
    if (!reason.isEmpty())
        printError(reason);
    QLocalSocket *socket = m_app;
    const bool wasReady = m_appReady;
    // The members are cleared and the signals disconnected before abort(), which could otherwise
    // emit disconnected and enter dropApp() again. deleteLater() is needed because this can run
    // inside one of the socket's own signals.
    m_app = nullptr;
    m_appReady = false;
    // A half-received message or a stored error must not carry over to the next connection.
    m_appReader = NativeMessageReader();
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // What waited for the app went with the connection.
    if (m_browserPaused)
        setBrowserPaused(false);
    // Failed attempts stay silent: appDisconnected is emitted only for a connection that had
    // become ready.
    if (wasReady)
        Q_EMIT appDisconnected();
    scheduleRetry();
}

void NativeMessagingHost::scheduleRetry()
{
    // At most one retry is pending, and none is started once the host has finished.
    if (m_finished || m_retry)
        return;
    m_retry = m_clock.callAfter(m_options.retrySeconds, [this] { connectApp(); });
}

void NativeMessagingHost::finish(int exitCode, const QString &reason)
{
    // The first call decides the exit code and reason; later ones are ignored.
    if (m_finished)
        return;
    m_finished = true;
    if (m_browserNotifier)
        m_browserNotifier->setEnabled(false);
    m_retry.reset();
    if (m_app) {
        // Keeps abort() below from reaching dropApp(), which would treat the closing as a lost
        // app.
        m_app->disconnect(this);
        // What the browser said last (a reply) still reaches the app.
        if (m_appReady)
            m_app->flush();
        m_app->abort();
    }
    m_appReady = false;
    Q_EMIT finished(exitCode, reason);
}

} // namespace stillwick
