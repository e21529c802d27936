#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class QLocalServer;

namespace stillwick {

class Clock;

// The app's end of the companion extension: a local socket, owner-only, that our
// native-messaging hosts connect to. It refuses peers of other users and anything that does
// not speak the protocol, knows which browsers have our extension connected, and sends them
// requests with ids and a time limit. Which browser a host serves is read from the kernel and
// the process table (the host's parent), never taken from what the host says.
class BrowserBridgeServer : public QObject {
    Q_OBJECT
public:
    // One browser profile with our extension connected, through one host.
    struct Extension {
        quint64 connection = 0;
        // The supported browser's desktop-entry id, judged from the executable of the process
        // that started the host; empty for a browser we do not know.
        QString browserId;
        // As the extension names its browser ("Chromium", "Firefox", ...).
        QString browserName;
        QString browserExecutable;
        qint64 browserPid = 0;
        QString extensionVersion;
    };

    struct Reply {
        enum class Status {
            ok,            // `result` holds the checked answer
            refused,       // the extension could not do it; `error` says why
            timedOut,      // no answer in time
            disconnected,  // the connection ended first, or there was none
            protocolError, // the answer broke the protocol; the connection was closed
        };
        Status status = Status::disconnected;
        QJsonObject result;
        QString error;
    };

    static constexpr double defaultTimeoutSeconds = 3.0;
    // A peer must introduce itself and its extension within this time, or it is dropped.
    static constexpr double handshakeSeconds = 5.0;
    static constexpr int maxConnections = 32;
    // What may wait for a peer to read it; a peer that leaves more unread is dropped.
    static constexpr qsizetype maxUnsentBytes = 256 * 1024;

    // `procRoot` is the process table the peers' browsers are read from (a test gives its own).
    explicit BrowserBridgeServer(Clock &clock, QObject *parent = nullptr,
                                 QString procRoot = QStringLiteral("/proc"));
    ~BrowserBridgeServer() override;

    // Listens on `path` (the protocol's socket in $XDG_RUNTIME_DIR when empty). Refuses a
    // folder that is not this user's own, and a socket that another running app answers on.
    bool listen(const QString &path = {});
    void close();
    // Takes no more connections and removes the socket, leaving those made as they are: for an
    // end that destroys nothing, where closing them would run the code awaiting their answers.
    void stopListening();
    bool isListening() const;
    QString errorString() const { return m_error; }
    QString socketPath() const { return m_path; }

    // Connected extensions, the most recently connected first.
    QList<Extension> extensions() const;
    QList<Extension> extensions(const QString &browserId) const;

    // Sends `request` (its "type" and fields; the id is added) to one connection and waits for
    // the answer, at most `timeoutSeconds`.
    QCoro::Task<Reply> request(quint64 connection, QJsonObject request,
                               double timeoutSeconds = defaultTimeoutSeconds);

    // A request waiting for its answer (inside the server and its waiting tasks only).
    struct Pending;

Q_SIGNALS:
    void extensionConnected(const stillwick::BrowserBridgeServer::Extension &extension);
    void extensionDisconnected(const stillwick::BrowserBridgeServer::Extension &extension);
    // A peer was turned away or dropped for breaking the protocol.
    void peerRefused(const QString &reason);

private:
    struct Connection;
    void accept();
    void readConnection(quint64 id);
    void handleMessage(Connection &connection, const QJsonObject &message);
    void dropConnection(quint64 id, const QString &reason);
    // Takes its own reference: the pending request may be held only by the timer that fires.
    void settle(std::shared_ptr<Pending> pending, Reply reply);

    Clock &m_clock;
    QString m_procRoot;
    QLocalServer *m_server = nullptr;
    QString m_path;
    QString m_error;
    quint64 m_nextConnection = 1;
    int m_nextRequestId = 1;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace stillwick
