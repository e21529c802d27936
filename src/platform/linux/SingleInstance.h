#pragma once

#include "platform/Result.h"

#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace stillwick {

class Clock;

// One running Stillwick per user. The first launch takes a lock in the runtime folder and
// listens on an owner-only local socket beside it; a later launch hands its arguments to the
// running one over that socket and ends. A lock left by a process that died is taken over;
// of launches started together exactly one becomes the running app. A later launch says all it
// has at once, so the running app keeps only a few connections waiting, each for a few
// seconds: a process that opens many and sends nothing cannot use up its file descriptors.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // othersRunning: another Stillwick runs, and this launch handed it nothing.
    enum class Role { primary, handedOver, othersRunning };

    // The largest hand-over accepted: a few links, not a file.
    static constexpr qint64 maximumMessageBytes = 64 * 1024;
    // Connections whose hand-over has not fully arrived; at this many the longest waiting is
    // dropped for a new one, which is likely a launch that has its arguments ready.
    static constexpr int maxWaitingConnections = 16;
    // How long a connection may take to deliver its hand-over before it is dropped.
    static constexpr double handOverSeconds = 3.0;

    // `clock` times the connections that wait.
    SingleInstance(QString folder, Clock &clock, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running app, or hands `arguments` (the program path left out) to the one
    // running and waits up to `timeoutMilliseconds` for it to take them. Fails when the lock is
    // held by an app that does not answer, or the folder is not fit for the socket.
    Result<Role> claim(const QStringList &arguments, int timeoutMilliseconds = 5000);
    // Becomes the running app, or finds another holding the lock and leaves it alone: for a
    // launch that only runs as an app of its own.
    Result<Role> claimAlone();
    // What a hand-over carries besides the arguments: the token the desktop gave this launch to
    // take the focus with, so that the running app may bring its window forward with it.
    void setActivationToken(const QString &token) { m_activationToken = token; }

    // Gives up the running app's place as its end does: stops listening, and removes the socket
    // and the lock. For an end that destroys nothing.
    void release();

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    // Another launch's arguments (none: the user opened the app again) and its activation
    // token (empty when it had none).
    void argumentsReceived(const QStringList &arguments, const QString &activationToken);

private:
    // Hands over `arguments` when there are any to hand, else finds only whether one runs.
    Result<Role> claimHandingOver(const std::optional<QStringList> &arguments, int timeoutMilliseconds);
    Result<void> listen();
    Result<bool> handOver(const QStringList &arguments, int timeoutMilliseconds);
    struct Waiting;
    void accept();
    void read(QLocalSocket *socket);
    // Closes a connection that was not acknowledged.
    void drop(QLocalSocket *socket);
    // Stops counting a connection that ended or was answered.
    void forget(QLocalSocket *socket);

    QString m_folder;
    QString m_activationToken;
    Clock &m_clock;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::vector<std::unique_ptr<Waiting>> m_waiting; // the longest waiting first
    bool m_crowded = false;                          // some were dropped to make room
};

} // namespace stillwick
