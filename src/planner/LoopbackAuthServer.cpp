/*
 * Listens on a loopback port for the HTTP callback that brings a sign-in's state and refresh
 * token. After start(), accept() registers each socket, readFrom() gathers its bytes until frame()
 * sees a whole request, response() chooses the answer, and deliver() passes a valid callback to
 * the waiter or holds it for waitForCallback(). A pending wait ends through resumeWait(), whether
 * by callback, timeout, cancel() or destruction, and that also stops the listening. Connections
 * already answered outlast stop() so that their reply can still go out.
 */
#include "LoopbackAuthServer.h"

#include "PlannerTexts.h"
#include "planner/Logging.h"
#include "platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace stillwick {
namespace {

const QString crlf = QStringLiteral("\r\n");
const QString headEnd = QStringLiteral("\r\n\r\n");

// Gives nothing for malformed bytes instead of text with replacement characters. Stateless makes a
// sequence cut off at the end count as an error, not as a start to be continued.
std::optional<QString> utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString LoopbackAuthServer::ServerError::message() const
{
    switch (m_kind) {
    case Kind::cannotListen:
        return plannertexts::text(plannertexts::cannotListen);
    case Kind::cancelled:
        return plannertexts::text(plannertexts::cancelled);
    case Kind::timedOut:
        return plannertexts::text(plannertexts::timedOut);
    }
    return {};
}

// What is known of one accepted socket: the bytes gathered over several reads, whether a reply was
// given, which makes stop() spare it, and the timer that aborts it if no reply comes in time.
struct LoopbackAuthServer::Connection {
    QByteArray buffer;
    bool answered = false;
    std::unique_ptr<ClockTimer> deadline;
};

LoopbackAuthServer::LoopbackAuthServer(QString allowedOrigin, std::optional<QString> expectedState,
                                       Clock &clock, QObject *parent)
    : QObject(parent), m_allowedOrigin(std::move(allowedOrigin)), m_expectedState(std::move(expectedState)),
      m_clock(clock)
{
}

LoopbackAuthServer::~LoopbackAuthServer()
{
    // A waiter must never be left hanging.
    resumeWait(std::nullopt, ServerError::Kind::cancelled);
    // resumeWait() stops the server only when someone was waiting, so this covers the other case;
    // a second call finds nothing left to close.
    stop();
    // The sockets are children of this object and are deleted after its members are gone. Their
    // disconnected handler uses m_connections, so it must be detached first.
    for (const auto &entry : m_connections)
        entry.first->disconnect(this);
    m_connections.clear();
    if (m_repliesSent)
        m_repliesSent->complete(Wake::later);
}

bool LoopbackAuthServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 LoopbackAuthServer::start()
{
    auto *listener = new QTcpServer(this);
    m_listener = listener;
    connect(listener, &QTcpServer::newConnection, this, &LoopbackAuthServer::accept);
    // Port 0 lets the system choose a free port, which is read back below.
    if (!listener->listen(QHostAddress::LocalHost, 0) || listener->serverPort() == 0) {
        qCCritical(lcLoopback, "could not listen on 127.0.0.1: %s", qUtf8Printable(listener->errorString()));
        // Discards the listener before the throw, so a failed start leaves none behind.
        stop();
        throw ServerError(ServerError::Kind::cannotListen);
    }
    m_port = listener->serverPort();
    qCInfo(lcLoopback, "listening on 127.0.0.1:%hu", *m_port);
    return *m_port;
}

void LoopbackAuthServer::stop()
{
    m_timeout.reset();
    if (m_listener) {
        m_listener->close();
        // Deleted later because stop() can run inside accept(), which the listener's own signal
        // has called.
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    m_port.reset();
    // A connection opened before the end could still post a callback of its own; the ones
    // answered are only finishing their reply.
    QList<QTcpSocket *> open;
    // Collected first, because abort() can emit disconnected, whose handler erases from
    // m_connections and would upset a loop over it.
    for (const auto &entry : m_connections) {
        if (!entry.second->answered)
            open.append(entry.first);
    }
    for (QTcpSocket *socket : open) {
        socket->abort();
        if (m_connections.erase(socket) > 0) // not yet gone through its disconnected()
            socket->deleteLater();
    }
}

bool LoopbackAuthServer::hasAnsweredConnections() const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(),
                       [](const auto &entry) { return entry.second->answered; });
}

// Returns when the last answered connection has closed or the time is up; the caller is not told
// which.
QCoro::Task<void> LoopbackAuthServer::repliesSent(double timeoutSeconds)
{
    if (!hasAnsweredConnections())
        co_return;
    // Overlapping callers share one Completion. A finished one is replaced, since a wait on it
    // would end at once.
    if (!m_repliesSent || m_repliesSent->isDone())
        m_repliesSent = Completion();
    // Waiting on a local copy lets the coroutine finish without touching members, even after the
    // destructor has completed it.
    Completion sent = *m_repliesSent;
    const std::unique_ptr<ClockTimer> timeout =
        m_clock.callAfter(timeoutSeconds, [sent]() mutable { sent.complete(Wake::later); });
    co_await sent.wait();
}

QCoro::Task<LoopbackAuthServer::Callback> LoopbackAuthServer::waitForCallback(double timeoutSeconds)
{
    // A callback that came before the wait is handed out once, and the member is emptied with it.
    if (m_heldCallback)
        co_return *std::exchange(m_heldCallback, std::nullopt);
    resumeWait(std::nullopt, ServerError::Kind::cancelled); // only one wait at a time
    SharedResult<Callback> result;
    // The coroutine waits on its own copy, which shares the outcome with m_wait, so it still gets
    // the result after resumeWait() has emptied the member. A timeout or cancel reaches the caller
    // as a thrown ServerError.
    m_wait = result;
    m_timeout =
        m_clock.callAfter(timeoutSeconds, [this] { resumeWait(std::nullopt, ServerError::Kind::timedOut); });
    co_return co_await result.wait();
}

void LoopbackAuthServer::cancel()
{
    if (m_wait)
        resumeWait(std::nullopt, ServerError::Kind::cancelled);
}

// Needs either a callback or an error: without a callback the error is dereferenced.
void LoopbackAuthServer::resumeWait(std::optional<Callback> callback, std::optional<ServerError::Kind> error)
{
    // Taking the wait out first means its result is set once; a later timeout or cancel() finds
    // nothing and returns.
    auto wait = std::exchange(m_wait, std::nullopt);
    if (!wait)
        return;
    stop();
    // Resumed from the event loop, never from inside a socket's or timer's own call: the
    // waiter may well destroy this server.
    if (callback)
        wait->setValue(std::move(*callback), Wake::later);
    else
        wait->setError(std::make_exception_ptr(ServerError(*error)), Wake::later);
}

void LoopbackAuthServer::deliver(Callback callback)
{
    if (m_wait) {
        resumeWait(std::move(callback), std::nullopt);
        return;
    }
    // Accepted before anyone waits: keep it for the wait, and take no further callback.
    m_heldCallback = std::move(callback);
    stop();
}

void LoopbackAuthServer::accept()
{
    // readFrom() below can take a callback and stop the server, which clears m_listener, so the
    // pointer is tested again on each turn.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        socket->setParent(this); // outlives the listener while it answers
        auto connection = std::make_unique<Connection>();
        QPointer<QTcpSocket> guarded(socket);
        // One deadline covers the whole request and is not renewed by further bytes. The QPointer
        // is needed because the socket may be deleted before the timer fires.
        connection->deadline = m_clock.callAfter(connectionDeadlineSeconds, [guarded] {
            if (guarded)
                guarded->abort();
        });
        // Registered before any read, because readFrom() ignores a socket it cannot find here.
        m_connections[socket] = std::move(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
            // The closing of the last answered connection releases those waiting in repliesSent().
            if (m_repliesSent && !hasAnsweredConnections())
                m_repliesSent->complete(Wake::later);
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for a signal that
        // may not come again.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void LoopbackAuthServer::readFrom(QTcpSocket *socket)
{
    // Whatever a client sends after its reply has been given is ignored.
    const auto found = m_connections.find(socket);
    if (found == m_connections.end() || found->second->answered)
        return;
    Connection &connection = *found->second;
    connection.buffer += socket->readAll();

    const Framing framing = frame(connection.buffer);
    switch (framing.kind) {
    case Framing::Kind::needMore:
        return;
    case Framing::Kind::tooLarge:
        finish(socket, plainResponse(QStringLiteral("413 Payload Too Large"), QStringLiteral("Too large")));
        return;
    case Framing::Kind::badLength:
        finish(socket, plainResponse(QStringLiteral("400 Bad Request"), QStringLiteral("Bad request")));
        return;
    // Dropped without a reply.
    case Framing::Kind::notText:
        socket->abort();
        return;
    case Framing::Kind::complete:
        break;
    }
    Reply reply = response(framing.request);
    // The reply goes first: finish() marks the connection as answered, and without that mark the
    // stop() behind deliver() would abort it before the sender got its answer.
    finish(socket, reply.text);
    if (reply.callback)
        deliver(std::move(*reply.callback));
}

// Judges all bytes received so far, from the start each time, so a request may arrive in pieces of
// any size.
LoopbackAuthServer::Framing LoopbackAuthServer::frame(const QByteArray &received)
{
    const qsizetype headLength = received.indexOf("\r\n\r\n");
    if (headLength < 0)
        return {received.size() > maximumRequestBytes ? Framing::Kind::tooLarge : Framing::Kind::needMore,
                {}};
    const auto head = utf8(received.left(headLength));
    if (!head)
        return {Framing::Kind::notText, {}};
    qint64 bodyLength = 0;
    // Without a Content-Length the body counts as empty. Text that is no number, or one too large
    // for 64 bits, is a bad length.
    if (const auto declared = header(QStringLiteral("Content-Length"), head->split(crlf))) {
        bool ok = false;
        bodyLength = declared->toLongLong(&ok);
        if (!ok || bodyLength < 0)
            return {Framing::Kind::badLength, {}};
    }
    // Judged before the sum: a declared length near the largest integer would overflow it.
    if (bodyLength > maximumRequestBytes - (headLength + 4))
        return {Framing::Kind::tooLarge, {}};
    // A head of 120 bytes and a declared body of 50 make 120 + 4 + 50 = 174 bytes; with 170
    // received, the request waits for more.
    const qint64 total = headLength + 4 + bodyLength;
    if (received.size() < total)
        return {}; // the body is still on its way
    // Decoded only once complete, since a read may end in the middle of a multi-byte character.
    // Bytes beyond the total are left out.
    const auto request = utf8(received.left(total));
    if (!request)
        return {Framing::Kind::notText, {}};
    return {Framing::Kind::complete, *request};
}

void LoopbackAuthServer::finish(QTcpSocket *socket, const QByteArray &reply)
{
    if (const auto found = m_connections.find(socket); found != m_connections.end()) {
        found->second->answered = true;
        // From here the deadline must not cut off a reply that is still being sent.
        found->second->deadline.reset();
    }
    socket->write(reply);
    socket->disconnectFromHost(); // after the reply has been written
}

// Chooses the reply without changing any state; a callback comes back only together with the 200
// answer, and readFrom() acts on it.
LoopbackAuthServer::Reply LoopbackAuthServer::response(const QString &request) const
{
    const qsizetype split = request.indexOf(headEnd);
    const QString head = split < 0 ? request : request.left(split);
    const QStringList lines = head.split(crlf);
    const QString requestLine = lines.value(0);
    const std::optional<QString> origin = header(QStringLiteral("Origin"), lines);

    // A browser sends this preflight before a cross-origin JSON post. The reply names the allowed
    // origin whoever asks, and the browser compares it with the page's own.
    if (requestLine.startsWith(QLatin1String("OPTIONS")))
        return {corsResponse(QStringLiteral("204 No Content"), m_allowedOrigin, QString()), std::nullopt};

    if (requestLine.startsWith(QLatin1String("POST /callback"))) {
        // A request without an Origin is refused too, and the comparison is exact, including case
        // and port.
        if (!origin || *origin != m_allowedOrigin) {
            qCCritical(lcLoopback, "refused a callback from %s",
                       origin ? qUtf8Printable(*origin) : "no origin");
            return {plainResponse(QStringLiteral("403 Forbidden"), QStringLiteral("Bad origin")),
                    std::nullopt};
        }
        std::optional<Callback> callback = parseCallback(split < 0 ? QString() : request.mid(split + 4));
        // Without an expected state, any non-empty state is accepted and passed on in the
        // callback.
        if (callback && m_expectedState && callback->state != *m_expectedState) {
            qCCritical(lcLoopback, "state mismatch on the loopback callback");
            callback.reset();
        }
        // An unreadable body and a wrong state get the same answer. Nothing is delivered, so the
        // server goes on listening and a correct callback can still follow.
        if (!callback)
            return {corsResponse(QStringLiteral("400 Bad Request"), m_allowedOrigin,
                                 QStringLiteral(R"({"ok":false})")),
                    std::nullopt};
        return {corsResponse(QStringLiteral("200 OK"), m_allowedOrigin, QStringLiteral(R"({"ok":true})")),
                callback};
    }

    return {plainResponse(QStringLiteral("404 Not Found"), QStringLiteral("Not found")), std::nullopt};
}

// The name matches in any case and the first such line wins; the value keeps its case and loses
// the spaces and tabs around it. "content-length:  42 " gives "42".
std::optional<QString> LoopbackAuthServer::header(const QString &name, const QStringList &lines)
{
    const QString prefix = name.toLower() + QLatin1Char(':');
    for (const QString &line : lines) {
        if (!line.toLower().startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size());
        qsizetype start = 0;
        qsizetype end = value.size();
        auto blank = [&](qsizetype i) {
            return value[i] == QLatin1Char(' ') || value[i] == QLatin1Char('\t');
        };
        while (start < end && blank(start))
            ++start;
        while (end > start && blank(end - 1))
            --end;
        return value.mid(start, end - start);
    }
    return std::nullopt;
}

QByteArray LoopbackAuthServer::corsResponse(const QString &status, const QString &origin, const QString &body)
{
    // Content-Length counts UTF-8 bytes, not characters, so the body is encoded before it is
    // measured: {"ok":true} gives 11.
    const QByteArray bytes = body.toUtf8();
    return "HTTP/1.1 " + status.toUtf8() + "\r\n" + "Access-Control-Allow-Origin: " + origin.toUtf8() +
           "\r\n" + "Access-Control-Allow-Methods: POST, OPTIONS\r\n" +
           "Access-Control-Allow-Headers: Content-Type\r\n" + "Access-Control-Max-Age: 600\r\n" +
           "Content-Type: application/json\r\n" + "Content-Length: " + QByteArray::number(bytes.size()) +
           "\r\n" + "Connection: close\r\n" + "\r\n" + bytes;
}

// Carries no Access-Control headers, so a browser does not let a page of another origin read this
// reply.
QByteArray LoopbackAuthServer::plainResponse(const QString &status, const QString &body)
{
    const QByteArray bytes = body.toUtf8();
    return "HTTP/1.1 " + status.toUtf8() + "\r\n" + "Content-Type: text/plain\r\n" +
           "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n" + "Connection: close\r\n" + "\r\n" +
           bytes;
}

// State and token must be non-empty strings. An email or uid that is missing or of another type is
// left unset and does not spoil the callback.
std::optional<LoopbackAuthServer::Callback> LoopbackAuthServer::parseCallback(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    // Malformed or empty text parses to a null document, which is no object, so it ends here as
    // well.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue state = object.value(QLatin1String("state"));
    const QJsonValue token = object.value(QLatin1String("refreshToken"));
    if (!state.isString() || state.toString().isEmpty() || !token.isString() || token.toString().isEmpty())
        return std::nullopt;
    Callback callback{state.toString(), token.toString(), std::nullopt, std::nullopt};
    if (object.value(QLatin1String("email")).isString())
        callback.email = object.value(QLatin1String("email")).toString();
    if (object.value(QLatin1String("uid")).isString())
        callback.uid = object.value(QLatin1String("uid")).toString();
    return callback;
}

} // namespace stillwick
