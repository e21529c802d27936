/*
 * These tests pin down how a clock runs delayed calls and coroutine sleeps. The fake clock moves
 * when a test advances it, so due calls and resumed sleeps run inside that call and can be checked
 * on the next line. The system clock needs real time and a running event loop, so its tests wait
 * for the log to grow. Tasks write to a log owned by the test, and the order of its entries shows
 * when each one went on.
 */
#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/SystemClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace stillwick;

namespace {

// The task starts running in the caller and goes on after the returned object is dropped, so
// callers can ignore the result. It keeps references to the clock and the log, which must outlive
// it; the token and the name live in its own frame.
QCoro::Task<void> sleeper(Clock &clock, double seconds, CancelToken token, QList<QString> &log, QString name)
{
    // False means the token ended the sleep, true that its time ran out.
    const bool finished = co_await clock.sleep(seconds, token);
    log.append(name + (finished ? QStringLiteral(":done@") : QStringLiteral(":cancelled@")) +
               QString::number(clock.now().toMSecsSinceEpoch() / 1000.0));
}

} // namespace

TEST(FakeClock, RunsDueCallsInDeadlineOrderWithTheirOwnInstant)
{
    FakeClock clock;
    const qint64 start = clock.now().toSecsSinceEpoch();
    QList<qint64> fired;
    // The handles have to be kept in variables, since dropping one cancels its call. The call due
    // last is registered first, so registration order cannot pass for deadline order.
    auto late = clock.callAfter(3, [&] { fired << clock.now().toSecsSinceEpoch() - start; });
    auto early = clock.callAfter(1, [&] { fired << clock.now().toSecsSinceEpoch() - start; });
    // The added 100 marks entries from the repeating call: 102 is its run at second 2.
    auto repeating = clock.callEvery(2, [&] { fired << 100 + clock.now().toSecsSinceEpoch() - start; });

    clock.advance(4.5);
    // Within 4.5 seconds the calls fall due at 1, 2, 3 and 4. Each reads its own deadline from the
    // clock, not the 4.5 at which the advance ends.
    EXPECT_EQ(fired, (QList<qint64>{1, 102, 3, 104}));
    // The clock ends at the full 4.5 seconds and does not stop at the last call, at 4. Since start
    // is in whole seconds, this also needs the fake clock to begin on one.
    EXPECT_EQ(clock.now().toMSecsSinceEpoch() - start * 1000, 4500);
    EXPECT_EQ(clock.pendingCount(), 1); // only the repeating one is left
    repeating.reset();
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(FakeClock, DestroyedHandleNeverFiresAndMayBeDestroyedInsideItsCall)
{
    FakeClock clock;
    int count = 0;
    auto cancelled = clock.callAfter(1, [&] { ++count; });
    cancelled.reset();
    // Declared before the call is made, so that the callback can reach its own handle by reference
    // and destroy it while it runs.
    std::unique_ptr<ClockTimer> self;
    self = clock.callEvery(1, [&] {
        ++count;
        self.reset();
    });
    // Ten seconds would hold ten runs of the repeating call. It drops itself in the first, and the
    // cancelled one adds nothing, which leaves a count of 1.
    clock.advance(10);
    EXPECT_EQ(count, 1);
}

// The wall clock stepped, as at a resume or by the user, leaves the monotonic reading alone; time
// moved by advance() moves both alike, also as each due call runs.
TEST(FakeClock, TheMonotonicReadingMovesOnlyWithTime)
{
    FakeClock clock;
    const qint64 start = clock.monotonicMs();
    qint64 atCall = -1;
    auto call = clock.callAfter(1, [&] { atCall = clock.monotonicMs() - start; });
    clock.advance(2.5);
    // The call sees 1000 ms, its own deadline, and not the 2500 ms the advance ends at.
    EXPECT_EQ(atCall, 1000);
    EXPECT_EQ(clock.monotonicMs() - start, 2500);
    clock.setNow(clock.now().addSecs(3600));
    EXPECT_EQ(clock.monotonicMs() - start, 2500);
    // After an hour forward and two back, the wall clock is an hour behind, yet the monotonic
    // reading must not go back with it.
    clock.setNow(clock.now().addSecs(-7200));
    EXPECT_EQ(clock.monotonicMs() - start, 2500);
    clock.advance(1);
    EXPECT_EQ(clock.monotonicMs() - start, 3500);
}

TEST(FakeClock, SleepResumesAfterItsTimeOrAtOnceWhenCancelled)
{
    FakeClock clock;
    const double start = clock.now().toMSecsSinceEpoch() / 1000.0;
    QList<QString> log;
    CancelToken keep;
    CancelToken cancel;
    sleeper(clock, 5, keep, log, QStringLiteral("a"));
    sleeper(clock, 2, cancel, log, QStringLiteral("b"));
    clock.advance(1);
    // Cancelling resumes the sleeper before the call returns, so the log can be read at once
    // without advancing the clock.
    cancel.cancel();
    EXPECT_EQ(log, (QList<QString>{QStringLiteral("b:cancelled@") + QString::number(start + 1)}));
    clock.advance(10);
    EXPECT_EQ(log.last(), QStringLiteral("a:done@") + QString::number(start + 5));
    // The cancelled sleep must have taken its timer with it, as the finished one did.
    EXPECT_EQ(clock.pendingCount(), 0);

    CancelToken already;
    already.cancel();
    // With a token cancelled beforehand the sleep ends inside this call. Otherwise the last entry
    // would still be the one from task a.
    sleeper(clock, 5, already, log, QStringLiteral("c"));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("c:cancelled")));
}

// What a task does after a sleep of no time comes after the code that started the task, and
// after what the event loop already had queued, on either clock, without the fake one moving.
TEST(Clock, ASleepOfNoTimeYieldsToTheEventLoopOnce)
{
    FakeClock fake;
    SystemClock system;
    // The casts give both list elements one type, without which the loop's list could not be
    // deduced.
    for (Clock *clock : {static_cast<Clock *>(&fake), static_cast<Clock *>(&system)}) {
        for (const double seconds : {0.0, -1.0}) {
            SCOPED_TRACE(seconds);
            QList<QString> log;
            // Queued before the task starts, so it has to run before the task's continuation.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { log.append(QStringLiteral("queued before")); },
                Qt::QueuedConnection);
            sleeper(*clock, seconds, {}, log, QStringLiteral("task"));
            log.append(QStringLiteral("caller"));
            ASSERT_EQ(log.size(), 1) << "the task went on inside its caller";
            ASSERT_TRUE(test::waitUntil([&] { return log.size() == 3; }));
            EXPECT_EQ(log.at(1), QStringLiteral("queued before"));
            EXPECT_TRUE(log.at(2).startsWith(QStringLiteral("task:done@"))) << log.at(2).toStdString();
        }
    }
    // Sleeps of no time must leave no timer waiting in the fake clock, which is not advanced here.
    EXPECT_EQ(fake.pendingCount(), 0);
}

TEST(SystemClock, SleepsForRealAndCancelsWithoutWaiting)
{
    SystemClock clock;
    QList<QString> log;
    CancelToken token;
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 monotonicStart = clock.monotonicMs();
    sleeper(clock, 0.05, {}, log, QStringLiteral("short"));
    // A minute is far longer than the test should take, so this task can finish soon only by being
    // cancelled.
    sleeper(clock, 60, token, log, QStringLiteral("long"));
    ASSERT_TRUE(test::waitUntil([&] { return log.size() == 1; }));
    EXPECT_GE(elapsed.elapsed(), 50);
    EXPECT_GE(clock.monotonicMs() - monotonicStart, 50);
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("short:done")));
    token.cancel();
    // The second entry is there without another wait, so cancelling resumes in place on the real
    // clock too.
    EXPECT_EQ(log.size(), 2);
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("long:cancelled")));
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
}
