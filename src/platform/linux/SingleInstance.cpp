/*
 * Decides by a lock file which launch is the running app, and carries a later launch's arguments
 * to it over a local socket. The claiming side blocks: claimHandingOver() loops until it wins the
 * lock and listens, handOver() gets an acknowledgement, or an error or the deadline ends it. The
 * running side works from signals: accept() puts each connection in m_waiting, read() answers it
 * once its message is whole, and forget() takes it out, after an answer, a drop or a
 * disconnection. The lock covers the socket file, which is replaced only after the lock is taken
 * and removed before it is given up.
 */
#include "SingleInstance.h"

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/linux/PeerCredentials.h"
#include "platform/linux/PrivateSocketFolder.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

namespace stillwick {

// One connection between accept() and forget(). The entry owns its deadline but not the socket,
// which forget() deletes later.
struct SingleInstance::Waiting {
    QLocalSocket *socket = nullptr;
    std::unique_ptr<ClockTimer> deadline;
};

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
constexpr int retryMilliseconds = 25;

// The message is a 4-byte big-endian length, then compact JSON. The single argument "a" without a
// token gives {"arguments":["a"]}, 19 bytes, so the prefix is 00 00 00 13 and the message 23 bytes
// long.
QByteArray encode(const QStringList &arguments, const QString &activationToken)
{
    QJsonObject object{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    if (!activationToken.isEmpty())
        object.insert(QStringLiteral("activationToken"), activationToken);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray message;
    QDataStream(&message, QIODevice::WriteOnly) << quint32(json.size());
    return message + json;
}

} // namespace

SingleInstance::SingleInstance(QString folder, Clock &clock, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_clock(clock)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    // Cut off first, so that a socket outliving its entry no longer reaches read() or forget().
    for (const auto &waiting : m_waiting)
        waiting->socket->disconnect(this);
    m_waiting.clear();
    // Only a launch that went on to listen has a server. One that handed over leaves the running
    // app's socket file alone.
    if (m_server) {
        m_server->close();
        QLocalServer::removeServer(socketPath());
        m_server = nullptr; // goes with this object
    }
    // The lock goes last: given up earlier, it could let a new launch listen at this path and then
    // lose its socket file to the removal above.
    m_lock.reset();
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(Paths::applicationId) + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(Paths::applicationId) + QStringLiteral(".socket");
}

Result<SingleInstance::Role> SingleInstance::claim(const QStringList &arguments, int timeoutMilliseconds)
{
    return claimHandingOver(arguments, timeoutMilliseconds);
}

Result<SingleInstance::Role> SingleInstance::claimAlone()
{
    // No list at all differs from an empty one, which is still handed over. Without a list the
    // loop returns before it uses the timeout.
    return claimHandingOver(std::nullopt, 0);
}

Result<SingleInstance::Role> SingleInstance::claimHandingOver(const std::optional<QStringList> &arguments,
                                                              int timeoutMilliseconds)
{
    // Comes before the lock, since the lock file lies in this folder as well.
    if (Result<void> fit = PrivateSocketFolder::check(m_folder); fit.hasError())
        return Error{QStringLiteral("cannot make sure only one Stillwick runs: ") + fit.error().message};
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead owner makes a lock stale, never its age: a long run keeps it.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (true) {
        if (m_lock->tryLock(0)) {
            if (Result<void> listening = listen(); listening.hasError())
                return listening.error();
            return Role::primary;
        }
        // Other failures, such as a lack of permission, would not pass by waiting, so they end the
        // claim at once.
        if (m_lock->error() != QLockFile::LockFailedError)
            return Error{QStringLiteral("cannot take the lock %1").arg(lockPath())};
        // A live process holds the lock: only a dead one's is taken over.
        if (!arguments)
            return Role::othersRunning;
        // One deadline spans all the attempts. The floor of 1 ms gives the last attempt a moment
        // even when the time is used up.
        const Result<bool> handed = handOver(*arguments, int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (handed.hasError())
            return handed.error();
        if (handed.value())
            return Role::handedOver;
        // The running app has its lock but is not listening yet, or has just ended.
        if (deadline.hasExpired()) {
            qint64 pid = 0;
            QString host, application;
            m_lock->getLockInfo(&pid, &host, &application);
            return Error{QStringLiteral("Stillwick is already running (process %1) but does not answer on %2")
                             .arg(pid)
                             .arg(socketPath())};
        }
        // Each turn tries the lock again, so if its holder has ended meanwhile, this launch
        // becomes the running app itself.
        QThread::msleep(retryMilliseconds);
    }
}

Result<void> SingleInstance::listen()
{
    // We hold the lock, so a socket file left here is a dead run's.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // The access option takes effect when listen() creates the socket, so it must be set before.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (!m_server->listen(socketPath()))
        return Error{QStringLiteral("cannot listen on %1: %2").arg(socketPath(), m_server->errorString())};
    return {};
}

// False means that nobody accepted the connection and nothing was sent, so the caller may try
// again. Once connected, each failure is an error instead: the other side may already have taken
// the arguments, and a retry could deliver them twice.
Result<bool> SingleInstance::handOver(const QStringList &arguments, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(qMin(timeoutMilliseconds, 200)))
        return false;
    const QByteArray message = encode(arguments, m_activationToken);
    // The limit here includes the 4 length bytes, while read() applies it to the JSON alone, so
    // what passes here also passes there.
    if (message.size() > maximumMessageBytes)
        return Error{QStringLiteral("the arguments are too long to hand to the running Stillwick")};
    socket.write(message);
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return Error{QStringLiteral("the running Stillwick did not take the arguments: ") +
                         socket.errorString()};
    }
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return Error{QStringLiteral("the running Stillwick did not answer: ") + socket.errorString()};
        reply += socket.readAll();
    }
    if (reply != acknowledgement)
        return Error{QStringLiteral("the running Stillwick answered something unexpected")};
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!PeerCredentials::isSameUser(socket->socketDescriptor())) {
            qCWarning(lcApp, "refused a hand-over from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // With 16 waiting, the 17th pushes out the front entry, the oldest, because new ones are
        // added at the back.
        if (int(m_waiting.size()) >= maxWaitingConnections) {
            // Once per crowd: a process opening connections in a loop would fill the log.
            if (!m_crowded)
                qCWarning(lcApp,
                          "more than %d connections are waiting to hand over: dropping the longest waiting",
                          maxWaitingConnections);
            m_crowded = true;
            drop(m_waiting.front()->socket);
        }
        // Unread input stays in the kernel beyond what one hand-over needs.
        socket->setReadBufferSize(qint64(sizeof(quint32)) + maximumMessageBytes);
        auto waiting = std::make_unique<Waiting>();
        waiting->socket = socket;
        waiting->deadline = m_clock.callAfter(handOverSeconds, [this, socket] {
            qCWarning(lcApp, "dropped a connection that handed nothing over within %g s", handOverSeconds);
            drop(socket);
        });
        m_waiting.push_back(std::move(waiting));
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that arrived before readyRead was connected may bring no further signal, so they
        // are looked at now.
        read(socket);
    }
}

// Runs again whenever more bytes come. The length is only peeked at until the whole message is
// there, so a partial one is left untouched: with a length of 19, nothing is consumed below 23
// available bytes.
void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    quint32 length = 0;
    QDataStream(socket->peek(sizeof(quint32))) >> length;
    // Must be refused before waiting for the rest: the read buffer holds 4 + 65536 bytes, so a
    // longer message would never become complete.
    if (length > maximumMessageBytes) {
        qCWarning(lcApp, "refused a hand-over of %u bytes", length);
        drop(socket);
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + length)
        return;
    socket->read(sizeof(quint32));
    const QByteArray json = socket->read(length);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A launch of an earlier version sends the bare list.
    const QJsonObject object = document.object();
    const QJsonValue list =
        document.isArray() ? QJsonValue(document.array()) : object.value(QStringLiteral("arguments"));
    const QJsonValue token = object.value(QStringLiteral("activationToken"));
    // For a bare list the object is empty and the token undefined, which passes here and is later
    // reported as an empty token.
    if (error.error != QJsonParseError::NoError || !list.isArray() ||
        !(token.isUndefined() || token.isString())) {
        qCWarning(lcApp, "refused a hand-over that is not a list of arguments");
        drop(socket);
        return;
    }
    QStringList arguments;
    for (const QJsonValue &value : list.toArray())
        arguments.append(value.toString());
    socket->write(acknowledgement);
    socket->flush();
    // Closing may emit disconnected at once; without this, forget() would run for the same socket
    // twice.
    socket->disconnect(this);
    socket->disconnectFromServer();
    forget(socket);
    // Emitted last, when the connection is already off the list, so that whatever a listener does
    // finds this object in order.
    Q_EMIT argumentsReceived(arguments, token.toString());
}

void SingleInstance::drop(QLocalSocket *socket)
{
    // As in read(), the signals are cut before abort() can emit disconnected and lead to forget()
    // a second time.
    socket->disconnect(this);
    socket->abort();
    forget(socket);
}

void SingleInstance::forget(QLocalSocket *socket)
{
    // Destroying the entry may end the deadline call that got here: nothing runs after it.
    std::unique_ptr<Waiting> entry;
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [socket](const auto &waiting) { return waiting->socket == socket; });
    if (it != m_waiting.end()) {
        // Moved out so that the entry, and its deadline with it, lasts until the function returns,
        // after the list and m_crowded are up to date.
        entry = std::move(*it);
        m_waiting.erase(it);
    }
    if (m_waiting.empty())
        m_crowded = false;
    socket->deleteLater();
}

} // namespace stillwick
