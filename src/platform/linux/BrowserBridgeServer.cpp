/*
 * Listens on a local socket for the host processes that browsers start, and carries requests to
 * the extensions behind them. accept() admits a peer by its user, readConnection() cuts its bytes
 * into messages, and handleMessage() takes it through the host's introduction, the extension's
 * hello and then the replies. request() sends a message and waits on a Pending, which settle()
 * completes once, be it by a reply, the time limit or a lost connection. Callbacks carry a
 * connection's number rather than a pointer, because handling a message can end the connection.
 */
#include "BrowserBridgeServer.h"

#include "platform/Clock.h"
#include "platform/Coroutines.h"
#include "platform/linux/BrowserProcesses.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/Logging.h"
#include "platform/linux/NativeMessageReader.h"
#include "platform/linux/PeerCredentials.h"
#include "platform/linux/PrivateSocketFolder.h"

#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <climits>
#include <unistd.h>

namespace stillwick {

// One request waiting for its answer. The connection's table, the timer's callback and the waiting
// coroutine share it, so it lasts as long as one of them still needs it.
struct BrowserBridgeServer::Pending {
    quint64 connection = 0;
    int id = 0;
    QString type;
    SharedResult<Reply> reply;
    std::unique_ptr<ClockTimer> timer;
};

// One host's connection, from accept() until dropConnection(). `identified` is set before `ready`,
// and requests go only to a ready connection.
struct BrowserBridgeServer::Connection {
    quint64 id = 0;
    QLocalSocket *socket = nullptr;
    NativeMessageReader reader;
    bool identified = false; // the host has introduced itself
    bool ready = false;      // the extension has said hello
    Extension extension;
    std::unique_ptr<ClockTimer> handshake;
    QHash<int, std::shared_ptr<Pending>> pending;
};

BrowserBridgeServer::BrowserBridgeServer(Clock &clock, QObject *parent, QString procRoot)
    : QObject(parent), m_clock(clock), m_procRoot(std::move(procRoot))
{
}

BrowserBridgeServer::~BrowserBridgeServer()
{
    // Done here, while the members still exist, because ending the connections settles their
    // requests and emits signals.
    close();
}

bool BrowserBridgeServer::listen(const QString &path)
{
    close();
    m_path = path.isEmpty() ? BrowserProtocol::socketPath() : path;
    m_error.clear();
    if (const Result<void> fit = PrivateSocketFolder::check(QFileInfo(m_path).absolutePath());
        fit.hasError()) {
        m_error = QStringLiteral("Cannot listen for the browser extension: %1.").arg(fit.error().message);
        return false;
    }
    {
        // Another running app answers here: leave its socket alone.
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(200)) {
            probe.abort();
            m_error = QStringLiteral("Another Stillwick is already listening on %1.").arg(m_path);
            return false;
        }
    }
    // Nobody answered the probe, so a socket file still at this path is a leftover that would make
    // listen() fail with the address in use. It must not be removed before the probe.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    // Limits the socket to the current user; it has to be set before listen() to have an effect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(maxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &BrowserBridgeServer::accept);
    if (!m_server->listen(m_path)) {
        m_error = QStringLiteral("Cannot listen on %1: %2").arg(m_path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    qCInfo(lcBrowserBridge, "listening for browser hosts on %s", qPrintable(m_path));
    return true;
}

void BrowserBridgeServer::close()
{
    // Each call takes its connection off the list, which ends the loop. The empty reason marks an
    // ordinary end: waiting requests get `disconnected`, and no warning or refusal is reported.
    while (!m_connections.empty())
        dropConnection(m_connections.back()->id, {});
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void BrowserBridgeServer::stopListening()
{
    // Connections already accepted go on working, and their requests can still be answered. The
    // server object stays until close().
    if (m_server)
        m_server->close();
}

bool BrowserBridgeServer::isListening() const
{
    return m_server && m_server->isListening();
}

QList<BrowserBridgeServer::Extension> BrowserBridgeServer::extensions() const
{
    QList<Extension> found;
    // Newest first: if connections 1, 2 and 3 are all ready, the list gives 3, 2, 1.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        if ((*it)->ready)
            found.append((*it)->extension);
    }
    return found;
}

QList<BrowserBridgeServer::Extension> BrowserBridgeServer::extensions(const QString &browserId) const
{
    QList<Extension> found;
    for (const Extension &extension : extensions()) {
        if (extension.browserId == browserId)
            found.append(extension);
    }
    return found;
}

void BrowserBridgeServer::accept()
{
    // m_server is tested on every round because a slot run from inside the loop may call close(),
    // which deletes it.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        QString refusal;
        const std::optional<PeerCredentials> peer = PeerCredentials::of(socket->socketDescriptor());
        if (!peer)
            refusal = QStringLiteral("a peer whose user cannot be told");
        else if (peer->uid != geteuid())
            refusal =
                QStringLiteral("a process of another user (uid %1, pid %2)").arg(peer->uid).arg(peer->pid);
        else if (int(m_connections.size()) >= maxConnections)
            refusal = QStringLiteral("a peer beyond the limit of %1 connections").arg(maxConnections);
        if (!refusal.isEmpty()) {
            qCWarning(lcBrowserBridge, "refused %s", qPrintable(refusal));
            socket->abort();
            socket->deleteLater();
            Q_EMIT peerRefused(refusal);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        const quint64 id = m_nextConnection++;
        connection->id = id;
        connection->extension.connection = id;
        // The browser is the process that started the host, as the kernel knows them; read
        // now, while the host's pid is certainly its own.
        connection->extension.browserPid = BrowserProcesses::parentOf(peer->pid, m_procRoot);
        connection->extension.browserExecutable =
            BrowserProcesses::executableOf(connection->extension.browserPid, m_procRoot);
        connection->extension.browserId =
            BrowserProcesses::browserIdForExecutable(connection->extension.browserExecutable);
        connection->socket = socket;
        // The socket arrives as a child of the QLocalServer. Taking it over keeps it alive when
        // that server is deleted, and leaves its end to dropConnection().
        socket->setParent(this);
        // Unread input stays in the kernel beyond what one message needs.
        socket->setReadBufferSize(NativeMessageReader::defaultLimit + qsizetype(sizeof(quint32)));
        // Only the number is captured, so a call that comes after the connection was dropped finds
        // nothing and does nothing.
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { readConnection(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { dropConnection(id, {}); });
        QPointer<BrowserBridgeServer> self(this);
        // Covers both steps of the introduction. It is cancelled only by the extension's hello, so
        // a host that introduces itself but passes no hello on is dropped as well.
        connection->handshake = m_clock.callAfter(handshakeSeconds, [self, id] {
            if (self)
                self->dropConnection(
                    id, QStringLiteral("a peer that did not introduce itself and its extension in time"));
        });
        // It must be on the list before the first read, since readConnection() looks it up there.
        // `connection` is empty from here on, which is why the code below uses `socket` and `id`.
        m_connections.push_back(std::move(connection));
        // Bytes may have arrived with the connection itself.
        if (socket->bytesAvailable() > 0)
            readConnection(id);
    }
}

void BrowserBridgeServer::readConnection(quint64 id)
{
    auto find = [this, id]() -> Connection * {
        for (const auto &connection : m_connections) {
            if (connection->id == id)
                return connection.get();
        }
        return nullptr;
    };
    Connection *connection = find();
    if (!connection)
        return;
    // The bytes may hold part of a message or several. Whole ones are handled in the loop below,
    // and the rest stays in the reader until more arrives.
    connection->reader.append(connection->socket->readAll());
    // Looked up again after every message: answering one may end the connection.
    while ((connection = find())) {
        const NativeMessageReader::Result result = connection->reader.next();
        if (result.status == NativeMessageReader::Status::needMore)
            return;
        if (result.status == NativeMessageReader::Status::error) {
            dropConnection(id, result.error);
            return;
        }
        handleMessage(*connection, result.message);
    }
}

void BrowserBridgeServer::handleMessage(Connection &connection, const QJsonObject &message)
{
    // dropConnection() destroys the object behind `connection`, so each branch below that calls it
    // returns at once without touching the reference again.
    const quint64 id = connection.id;
    if (!connection.identified) {
        // The first message comes from the host itself and is checked by its own rule; those after
        // it must pass as messages from the extension.
        if (const QString error = BrowserProtocol::checkHostHello(message); !error.isEmpty()) {
            dropConnection(id, error);
            return;
        }
        const QString origin = message.value(QLatin1String("origin")).toString();
        if (origin != BrowserProtocol::chromiumOrigin() &&
            origin != QLatin1String(BrowserProtocol::firefoxAddonId)) {
            dropConnection(id, QStringLiteral("a host for another extension (%1)").arg(origin));
            return;
        }
        connection.identified = true;
        return;
    }
    if (const QString error = BrowserProtocol::checkFromExtension(message); !error.isEmpty()) {
        dropConnection(id, error);
        return;
    }
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("hello")) {
        connection.extension.browserName = message.value(QLatin1String("browser")).toString();
        connection.extension.extensionVersion = message.value(QLatin1String("version")).toString();
        // A later hello only refreshes the name and version, so extensionConnected is emitted once
        // per connection.
        if (!connection.ready) {
            connection.ready = true;
            connection.handshake.reset();
            qCInfo(lcBrowserBridge, "extension connected in %s (%s, %s)",
                   qPrintable(connection.extension.browserName),
                   qPrintable(connection.extension.browserId.isEmpty() ? QStringLiteral("unknown browser")
                                                                       : connection.extension.browserId),
                   qPrintable(connection.extension.browserExecutable));
            Q_EMIT extensionConnected(connection.extension);
        }
        return;
    }
    if (!connection.ready) {
        dropConnection(id, QStringLiteral("a reply before the extension said hello"));
        return;
    }
    const int requestId = message.value(QLatin1String("id")).toInt();
    const std::shared_ptr<Pending> pending = connection.pending.value(requestId);
    // An answer that comes after its time limit has nobody waiting for it.
    if (!pending)
        return;
    // A refusal ends just this request, and the connection stays up.
    if (!message.value(QLatin1String("ok")).toBool()) {
        settle(pending, {Reply::Status::refused, {}, message.value(QLatin1String("error")).toString()});
        return;
    }
    // A malformed result costs the whole connection. The request is still in the table then, so
    // dropConnection() settles it with protocolError, along with the others waiting there.
    const QJsonObject result = message.value(QLatin1String("result")).toObject();
    if (const QString error = BrowserProtocol::checkResult(pending->type, result); !error.isEmpty()) {
        dropConnection(id, QStringLiteral("a bad answer to %1: %2").arg(pending->type, error));
        return;
    }
    settle(pending, {Reply::Status::ok, result, {}});
}

void BrowserBridgeServer::dropConnection(quint64 id, const QString &reason)
{
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [id](const auto &connection) { return connection->id == id; });
    if (it == m_connections.end())
        return;
    // Off the list before any signal or waiter runs, so a nested call with the same number finds
    // nothing. The local pointer keeps the object alive until this function returns.
    std::unique_ptr<Connection> connection = std::move(*it);
    m_connections.erase(it);
    connection->handshake.reset();
    // Disconnected first, because abort() would otherwise report `disconnected` back to this
    // object. The socket is deleted later since this may be running inside its own readyRead
    // signal.
    connection->socket->disconnect(this);
    connection->socket->abort();
    connection->socket->deleteLater();
    if (!reason.isEmpty()) {
        qCWarning(lcBrowserBridge, "dropped %s: %s",
                  qPrintable(connection->ready ? connection->extension.browserName
                                               : QStringLiteral("a browser host")),
                  qPrintable(reason));
    }
    const Reply::Status status =
        reason.isEmpty() ? Reply::Status::disconnected : Reply::Status::protocolError;
    const QString error = reason.isEmpty() ? QStringLiteral("the browser's extension went away") : reason;
    const auto pending = connection->pending.values();
    connection->pending.clear();
    // A connection that never got to hello was never announced, so its end is not announced
    // either.
    if (connection->ready) {
        qCInfo(lcBrowserBridge, "extension disconnected in %s",
               qPrintable(connection->extension.browserName));
        Q_EMIT extensionDisconnected(connection->extension);
    }
    if (!reason.isEmpty())
        Q_EMIT peerRefused(reason);
    // Waiters come last, after the signals, so a resumed caller finds the connection already gone
    // from the list.
    for (const std::shared_ptr<Pending> &waiting : pending)
        settle(waiting, {status, {}, error});
}

QCoro::Task<BrowserBridgeServer::Reply>
BrowserBridgeServer::request(quint64 connectionId, QJsonObject request, double timeoutSeconds)
{
    Connection *connection = nullptr;
    for (const auto &candidate : m_connections) {
        if (candidate->id == connectionId && candidate->ready)
            connection = candidate.get();
    }
    if (!connection)
        co_return Reply{
            Reply::Status::disconnected, {}, QStringLiteral("the browser's extension is not connected")};

    auto pending = std::make_shared<Pending>();
    pending->connection = connectionId;
    pending->id = m_nextRequestId;
    pending->type = request.value(QLatin1String("type")).toString();
    // Goes from INT_MAX back to 1, because adding one more would overflow a signed int.
    m_nextRequestId = m_nextRequestId == INT_MAX ? 1 : m_nextRequestId + 1;
    // The id goes in before the check, so checkRequest() sees the message exactly as it will be
    // sent.
    request.insert(QStringLiteral("id"), pending->id);
    if (const QString error = BrowserProtocol::checkRequest(request); !error.isEmpty())
        co_return Reply{Reply::Status::protocolError, {}, QStringLiteral("invalid request: %1").arg(error)};

    const QByteArray frame = NativeMessageReader::encode(request);
    // Bytes still queued and the new frame count together; a sum equal to the limit is still sent.
    // Beyond it the connection ends: earlier requests settle with protocolError, while this one is
    // not in the table yet and gets its own `disconnected` reply.
    if (connection->socket->bytesToWrite() + frame.size() > maxUnsentBytes) {
        // It has stopped reading: what is sent would only pile up here.
        dropConnection(connectionId, QStringLiteral("a peer that does not read what it is sent"));
        co_return Reply{Reply::Status::disconnected, {}, QStringLiteral("the browser's extension went away")};
    }
    // Entered before the frame is written, so that a reply, the timer or a dropped connection can
    // find the request and settle it.
    connection->pending.insert(pending->id, pending);
    QPointer<BrowserBridgeServer> self(this);
    pending->timer = m_clock.callAfter(timeoutSeconds, [self, pending, timeoutSeconds] {
        if (self)
            self->settle(
                pending,
                {Reply::Status::timedOut, {}, QStringLiteral("no answer within %1 s").arg(timeoutSeconds)});
    });
    connection->socket->write(frame);
    // Nothing of the server is touched after this wait: it may be gone by then.
    co_return co_await pending->reply.wait();
}

// Ends a request with its first outcome and ignores later ones, such as a time limit after a
// reply. `pending` is taken by value so that it survives losing its timer and its place in the
// table.
void BrowserBridgeServer::settle(std::shared_ptr<Pending> pending, Reply reply)
{
    if (pending->reply.isDone())
        return;
    pending->timer.reset();
    // Removed before setValue(), because a waiter woken there may run at once and change the list
    // of connections.
    for (const auto &connection : m_connections) {
        if (connection->id == pending->connection)
            connection->pending.remove(pending->id);
    }
    pending->reply.setValue(std::move(reply), Wake::now);
}

} // namespace stillwick
