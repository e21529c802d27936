#include "SingleInstance.h"

#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/linux/PeerCredentials.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace stillwick {
namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
constexpr int retryMilliseconds = 25;

// The socket's folder must be this user's own and closed to others, or someone else could put
// a socket of their own in its place.
Result<void> checkFolder(const QString &folder)
{
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return Error{QStringLiteral("cannot create %1").arg(folder)};
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Error{QStringLiteral("%1 is not a folder").arg(folder)};
    if (info.st_uid != geteuid())
        return Error{QStringLiteral("%1 belongs to another user").arg(folder)};
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Error{QStringLiteral("%1 is writable by other users").arg(folder)};
    return {};
}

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

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QLocalServer::removeServer(socketPath());
    }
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
    if (Result<void> fit = checkFolder(m_folder); fit.hasError())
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
        if (m_lock->error() != QLockFile::LockFailedError)
            return Error{QStringLiteral("cannot take the lock %1").arg(lockPath())};
        const Result<bool> handed = handOver(arguments, int(qMax<qint64>(deadline.remainingTime(), 1)));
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
        QThread::msleep(retryMilliseconds);
    }
}

Result<void> SingleInstance::listen()
{
    // We hold the lock, so a socket file left here is a dead run's.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (!m_server->listen(socketPath()))
        return Error{QStringLiteral("cannot listen on %1: %2").arg(socketPath(), m_server->errorString())};
    return {};
}

Result<bool> SingleInstance::handOver(const QStringList &arguments, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(qMin(timeoutMilliseconds, 200)))
        return false;
    const QByteArray message = encode(arguments, m_activationToken);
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerCredentials::isSameUser(socket->socketDescriptor())) {
            qCWarning(lcApp, "refused a hand-over from another user");
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    quint32 length = 0;
    QDataStream(socket->peek(sizeof(quint32))) >> length;
    if (length > maximumMessageBytes) {
        qCWarning(lcApp, "refused a hand-over of %u bytes", length);
        socket->abort();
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
    if (error.error != QJsonParseError::NoError || !list.isArray() ||
        !(token.isUndefined() || token.isString())) {
        qCWarning(lcApp, "refused a hand-over that is not a list of arguments");
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const QJsonValue &value : list.toArray())
        arguments.append(value.toString());
    socket->write(acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT argumentsReceived(arguments, token.toString());
}

} // namespace stillwick
