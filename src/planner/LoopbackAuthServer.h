#pragma once

#include "PlannerError.h"
#include "platform/Coroutines.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QTcpServer;
class QTcpSocket;

namespace stillwick {

class Clock;
class ClockTimer;

// A small HTTP/1.1 server on 127.0.0.1 at a port the system picks, waiting for the desktop
// sign-in page to post its result to "/callback". It answers the browser's preflight, takes
// the post only from the one allowed origin and, when it was given the sign-in's state, only
// with that state; anything else is refused and the wait goes on. The first accepted callback
// stops it.
class LoopbackAuthServer final : public QObject {
    Q_OBJECT
public:
    struct Callback {
        QString state;
        QString refreshToken;
        std::optional<QString> email;
        std::optional<QString> uid;
        bool operator==(const Callback &) const = default;
    };

    class ServerError final : public PlannerError {
    public:
        enum class Kind { cannotListen, cancelled, timedOut };
        explicit ServerError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        QString message() const override;
        bool operator==(const ServerError &other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
    };

    struct Reply {
        QByteArray text;
        std::optional<Callback> callback;
    };

    // A request larger than this is refused; so is one not complete within the deadline.
    static constexpr qsizetype maximumRequestBytes = 64 * 1024;
    static constexpr double connectionDeadlineSeconds = 5;

    LoopbackAuthServer(QString allowedOrigin, std::optional<QString> expectedState, Clock &clock,
                       QObject *parent = nullptr);
    ~LoopbackAuthServer() override;

    // Starts listening; throws ServerError(cannotListen).
    quint16 start();
    // Waits for the accepted callback; throws ServerError(timedOut) or ServerError(cancelled).
    // One wait at a time. A callback accepted before the wait is kept for it.
    QCoro::Task<Callback> waitForCallback(double timeoutSeconds);
    // Ends a pending wait with `cancelled` and stops; nothing at all when no wait is pending.
    void cancel();
    // Stops listening and drops open connections; safe to repeat.
    void stop();
    // Resumes once every answered connection has sent its reply and closed, or after the
    // timeout: a caller that destroys the server, or quits, right after a callback waits here
    // first, or the browser gets an empty reply.
    QCoro::Task<void> repliesSent(double timeoutSeconds);

    std::optional<quint16> port() const { return m_port; }
    QString allowedOrigin() const { return m_allowedOrigin; }
    bool isListening() const;

    // What the bytes received on a connection so far make: a request still on its way, one
    // whole request (its head and its declared body, nothing after), or a refusal.
    struct Framing {
        enum class Kind { needMore, complete, tooLarge, badLength, notText };
        Kind kind = Kind::needMore;
        QString request;
    };
    static Framing frame(const QByteArray &received);

    // The full reply to one complete request, and the callback when it is the accepted one.
    Reply response(const QString &request) const;

    static std::optional<QString> header(const QString &name, const QStringList &lines);
    static QByteArray corsResponse(const QString &status, const QString &origin, const QString &body);
    static QByteArray plainResponse(const QString &status, const QString &body);
    static std::optional<Callback> parseCallback(const QString &body);

private:
    struct Connection;
    void accept();
    void readFrom(QTcpSocket *socket);
    void finish(QTcpSocket *socket, const QByteArray &reply);
    void deliver(Callback callback);
    void resumeWait(std::optional<Callback> callback, std::optional<ServerError::Kind> error);
    bool hasAnsweredConnections() const;

    QString m_allowedOrigin;
    std::optional<QString> m_expectedState;
    Clock &m_clock;
    QPointer<QTcpServer> m_listener;
    std::optional<quint16> m_port;
    std::optional<SharedResult<Callback>> m_wait;
    std::unique_ptr<ClockTimer> m_timeout;
    std::optional<Callback> m_heldCallback;
    std::optional<Completion> m_repliesSent;
    std::map<QTcpSocket *, std::unique_ptr<Connection>> m_connections;
};

} // namespace stillwick
