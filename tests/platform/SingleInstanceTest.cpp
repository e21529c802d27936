// One running app per user: the first claim listens, a later one hands its arguments over and
// is acknowledged; a dead run's lock is taken over; a live holder that never answers, a folder
// others may write to and a hand-over that is not a list of arguments are refused; connections
// that hand nothing over are dropped in time, and never pile up past the limit.
#include "platform/linux/SingleInstance.h"

#include "LogCapture.h"
#include "ResultPrinter.h"
#include "TestSupport.h"
#include "platform/fake/FakeClock.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace stillwick;

namespace {

// Runs `claim` on a thread of its own while this thread's event loop serves the running app.
Result<SingleInstance::Role>
claimOnAnotherThread(const QString &folder,
                     const std::function<Result<SingleInstance::Role>(SingleInstance &)> &claim)
{
    // If the lambda never gets to assign a role, the caller's comparison fails on this error.
    Result<SingleInstance::Role> result = Error{QStringLiteral("not run")};
    // The clock and the later instance are made inside the lambda, so they live and die on the new
    // thread. The captures are references, which holds because this function does not return
    // before the thread has ended.
    QThread *thread = QThread::create([&] {
        FakeClock clock;
        SingleInstance later(folder, clock);
        result = claim(later);
    });
    thread->start();
    // The running app lives on this thread, so going straight to wait() would leave the later
    // claim with nobody to answer it. Each pass serves events for at most 10 ms and then checks
    // the thread again.
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Deleting a QThread that still runs is a crash, so it has to be over entirely before the
    // delete.
    thread->wait();
    delete thread;
    return result;
}

Result<SingleInstance::Role> claimElsewhere(const QString &folder, const QStringList &arguments,
                                            const QString &activationToken = {})
{
    return claimOnAnotherThread(folder, [&](SingleInstance &later) {
        // Has to come before claim(), as the token travels in the same hand-over as the arguments.
        later.setActivationToken(activationToken);
        return later.claim(arguments, 3000);
    });
}

// Gives each test a folder and a fake clock of its own. The tests make their SingleInstance as a
// local, so it is gone before the folder is removed and the clock destroyed.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest()
    {
        // claim() refuses a folder that others may write to, so the mode is set to 0700 here,
        // whatever the temporary folder came with.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir dir;
    FakeClock clock;
};

// Peers that connect and then send `bytes` (perhaps nothing) and no more.
std::vector<std::unique_ptr<QLocalSocket>> connectIdle(const QString &path, int count,
                                                       const QByteArray &bytes = {})
{
    // The caller has to keep this vector: destroying a QLocalSocket closes its connection, and the
    // peer would no longer be waiting.
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < count; ++i) {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(path);
        EXPECT_TRUE(peer->waitForConnected(1000));
        if (!bytes.isEmpty()) {
            peer->write(bytes);
            peer->flush();
        }
        peers.push_back(std::move(peer));
    }
    return peers;
}

// Runs pending events before it counts, because a peer's state changes only once its disconnect
// has been noticed; the running app on this thread gets its turn as well. No pointer in the vector
// may be null.
int stillConnected(const std::vector<std::unique_ptr<QLocalSocket>> &peers)
{
    QCoreApplication::processEvents();
    return int(std::count_if(peers.begin(), peers.end(),
                             [](const auto &peer) { return peer->state() == QLocalSocket::ConnectedState; }));
}

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheRunningOne)
{
    SingleInstance running(dir.path(), clock);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    QList<QStringList> received;
    QStringList tokens;
    QObject::connect(&running, &SingleInstance::argumentsReceived,
                     [&](const QStringList &arguments, const QString &token) {
                         received.append(arguments);
                         tokens.append(token);
                     });

    // The percent-encoded link has to arrive exactly as it was sent, with nothing decoded on the
    // way.
    const QStringList link{QStringLiteral("stillwick://focus?v=1&taskId=t1&title=R%C3%A9sum%C3%A9")};
    EXPECT_EQ(claimElsewhere(dir.path(), link), SingleInstance::Role::handedOver);
    EXPECT_EQ(claimElsewhere(dir.path(), {}, QStringLiteral("launcher-1_TIME42")),
              SingleInstance::Role::handedOver);
    // There is no wait here: once a claim has returned handedOver, the running app must already
    // have emitted what it was given.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], link);
    EXPECT_EQ(received[1], QStringList()) << "no arguments: opened again";
    EXPECT_EQ(tokens, (QStringList{QString(), QStringLiteral("launcher-1_TIME42")}))
        << "the desktop's token for the launch comes along";

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(running.socketPath()).constData(), &info), 0);
    // 077 picks out the bits for group and others: 0600 or 0700 leaves 0 and passes, 0660 leaves
    // 060 and fails.
    EXPECT_EQ(info.st_mode & 077, 0u) << "only the user may connect";
}

// A launch that only runs as an app of its own (a developer probe) finds the running one and
// hands it nothing, not even the empty list that would bring its window back.
TEST_F(SingleInstanceTest, AClaimAloneHandsNothingToTheRunningOne)
{
    {
        // The inner scope ends this instance, so the claim below can be primary only if the folder
        // was let go of.
        SingleInstance alone(dir.path(), clock);
        ASSERT_EQ(alone.claimAlone(), SingleInstance::Role::primary) << "nobody runs: it becomes the app";
    }
    SingleInstance running(dir.path(), clock);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    QList<QStringList> received;
    QObject::connect(&running, &SingleInstance::argumentsReceived,
                     [&](const QStringList &arguments, const QString &) { received.append(arguments); });

    EXPECT_EQ(claimOnAnotherThread(dir.path(),
                                   [](SingleInstance &later) {
                                       // Having a token to pass on must not turn claimAlone() into
                                       // a hand-over; one would add an entry to received, even
                                       // with no arguments.
                                       later.setActivationToken(QStringLiteral("launcher-1_TIME42"));
                                       return later.claimAlone();
                                   }),
              SingleInstance::Role::othersRunning);
    const QStringList link{QStringLiteral("stillwick://open")};
    EXPECT_EQ(claimElsewhere(dir.path(), link), SingleInstance::Role::handedOver);
    EXPECT_EQ(received, QList<QStringList>{link}) << "only the later launch's link came";
}

TEST_F(SingleInstanceTest, ALockLeftByADeadRunIsTakenOver)
{
    // A lock and a socket file left behind by a run that was killed.
    QFile lock(dir.path() + QStringLiteral("/app.stillwick.Stillwick.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // These are the lines QLockFile reads: process id, app name, host name. The id is far above
    // the highest that Linux gives out, so the holder counts as dead, and the host has to be this
    // one, since a process on another machine cannot be looked up.
    lock.write("2147483646\nstillwick\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // A plain file sits where the socket belongs, and listening on a path that exists fails, so
    // the new run has to clear it away first.
    QFile socket(dir.path() + QStringLiteral("/app.stillwick.Stillwick.socket"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    SingleInstance next(dir.path(), clock);
    EXPECT_EQ(next.claim({}), SingleInstance::Role::primary);
    // Shows that the new socket answers, not only that the lock changed hands.
    EXPECT_EQ(claimElsewhere(dir.path(), {}), SingleInstance::Role::handedOver);
}

TEST_F(SingleInstanceTest, ALiveHolderThatNeverAnswersIsAnError)
{
    // This process is alive and holds the lock, so it is not stale, yet nothing listens at the
    // socket.
    QLockFile held(dir.path() + QStringLiteral("/app.stillwick.Stillwick.lock"));
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance next(dir.path(), clock);
    const Result<SingleInstance::Role> role = next.claim({}, 300);
    ASSERT_TRUE(role.hasError());
    EXPECT_TRUE(role.error().message.contains(QStringLiteral("does not answer")))
        << role.error().message.toStdString();
}

TEST_F(SingleInstanceTest, AFolderOthersMayWriteToIsRefused)
{
    // Turns the fixture's 0700 into 0770: write access for the group is enough to be refused.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::WriteGroup | QFile::ReadGroup | QFile::ExeGroup);
    SingleInstance next(dir.path(), clock);
    const Result<SingleInstance::Role> role = next.claim({});
    ASSERT_TRUE(role.hasError());
    EXPECT_TRUE(role.error().message.contains(QStringLiteral("writable by other users")))
        << role.error().message.toStdString();
}

TEST_F(SingleInstanceTest, AHandOverThatIsNotAListOfArgumentsIsDropped)
{
    SingleInstance running(dir.path(), clock);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    int received = 0;
    QObject::connect(&running, &SingleInstance::argumentsReceived, [&received] { ++received; });
    test::LogCapture log("stillwick.app");

    // Sends raw bytes as a peer and waits for the app to hang up. Both ends are on this thread, so
    // each round first serves the app's events and then gives the peer up to 10 ms to notice; 100
    // rounds bound the wait at about 2 s.
    const auto send = [&](const QByteArray &message) {
        QLocalSocket peer;
        peer.connectToServer(running.socketPath());
        EXPECT_TRUE(peer.waitForConnected(1000));
        peer.write(message);
        peer.flush();
        for (int i = 0; i < 100 && peer.state() == QLocalSocket::ConnectedState; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            peer.waitForDisconnected(10);
        }
        EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState);
    };
    // All three are valid JSON with one thing wrong: no arguments, arguments that are a string,
    // and a token that is a number beside a good list.
    for (const QByteArray &json : {QByteArray("{\"a\":1}"), QByteArray("{\"arguments\":\"x\"}"),
                                   QByteArray("{\"arguments\":[],\"activationToken\":5}")}) {
        QByteArray message;
        // The length goes first, in four bytes, big-endian as QDataStream writes by default. For
        // {"a":1} that is 00 00 00 07, then the seven bytes of JSON.
        QDataStream(&message, QIODevice::WriteOnly) << quint32(json.size());
        send(message + json);
    }
    QByteArray tooLong;
    QDataStream(&tooLong, QIODevice::WriteOnly) << quint32(SingleInstance::maximumMessageBytes + 1);
    // Only a length goes out, one over the limit. The fake clock stands still, so the drop has to
    // come from the announced size and not from a timeout.
    send(tooLong);
    EXPECT_EQ(received, 0);
    // One entry for each drop: three bad lists and one length that is too big.
    EXPECT_EQ(log.messages().size(), 4) << log.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SingleInstanceTest, AConnectionThatHandsNothingOverInTimeIsDropped)
{
    SingleInstance running(dir.path(), clock);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    test::LogCapture log("stillwick.app");
    QByteArray partial;
    QDataStream(&partial, QIODevice::WriteOnly) << quint32(100);
    auto silent = connectIdle(running.socketPath(), 2);
    // Announces 100 bytes but sends 12, so the app is left waiting for the other 88.
    auto halfway = connectIdle(running.socketPath(), 1, partial + "[\"stillwick:");
    silent.push_back(std::move(halfway.front()));
    // Time may move only once all three have their entry on the fake clock; a connection accepted
    // after the first advance would have its limit counted from then and outlast the second.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingCount() == 3; })) << "all three are accepted";

    clock.advance(SingleInstance::handOverSeconds - 0.1);
    EXPECT_EQ(stillConnected(silent), 3);
    clock.advance(0.1);
    // The limit has passed on the fake clock, but the disconnects go through real sockets and need
    // real time to show.
    EXPECT_TRUE(test::waitUntil([&] { return stillConnected(silent) == 0; }, 5000));
    EXPECT_EQ(log.messages().size(), 3) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(claimElsewhere(dir.path(), {}), SingleInstance::Role::handedOver);
}

TEST_F(SingleInstanceTest, ConnectionsThatWaitNeverPileUpAndALaunchIsStillAnswered)
{
    SingleInstance running(dir.path(), clock);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    int received = 0;
    QObject::connect(&running, &SingleInstance::argumentsReceived, [&received] { ++received; });
    test::LogCapture log("stillwick.app");

    const int limit = SingleInstance::maxWaitingConnections;
    auto idle = connectIdle(running.socketPath(), 3 * limit);
    // The longest waiting make way for newer ones: only the newest few stay.
    EXPECT_TRUE(test::waitUntil([&] { return stillConnected(idle) == limit; }, 5000))
        << stillConnected(idle) << " still connected";
    // Peers connect in index order, so the first two thirds are the oldest. With a limit of 4, 12
    // would connect and 0 to 7 would have to be gone. The clock never advances here, so the limit
    // alone drops them.
    EXPECT_TRUE(std::none_of(idle.begin(), idle.begin() + 2 * limit, [](const auto &peer) {
        return peer->state() == QLocalSocket::ConnectedState;
    })) << "the newest stay, not the oldest";
    EXPECT_EQ(log.messages().size(), 1)
        << "once, not for each: " << log.messages().join(QLatin1Char('\n')).toStdString();

    // The idle peers still fill the limit at this point, and the launch has to be answered all the
    // same.
    EXPECT_EQ(claimElsewhere(dir.path(), {QStringLiteral("stillwick://open")}),
              SingleInstance::Role::handedOver);
    // The idle peers sent nothing, which must not count as a launch without arguments.
    EXPECT_EQ(received, 1);
}

} // namespace
