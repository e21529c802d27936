// The coroutine toolkit: one-shot events and results, woken in place or from the event loop.
#include "platform/Coroutines.h"

#include "TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <stdexcept>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// The completion is taken by value: copies share one state, and the copy in the suspended task
// keeps that state alive when the caller's object is gone.
QCoro::Task<void> waitFor(Completion completion, QStringList &log, QString name)
{
    co_await completion.wait();
    log.append(name);
}

// Logs either the value or the text of the error that the wait throws, so a test can compare both
// outcomes as strings.
QCoro::Task<void> take(SharedResult<QString> result, QStringList &log)
{
    try {
        log.append(co_await result.wait());
    } catch (const std::runtime_error &error) {
        log.append(QString::fromUtf8(error.what()));
    }
}

// Counts the objects alive. Declaring the copy constructor suppresses the implicit move, so a
// moved value is counted as a copy and none escapes the tally.
struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    Counted(const Counted &) { ++live; }
    ~Counted() { --live; }
};

QCoro::Task<void> takeCounted(SharedResult<Counted> result, int &taken)
{
    co_await result.wait();
    ++taken;
}

} // namespace

TEST(Coroutines, ACompletionWakesEveryWaiterOnceInPlaceOrFromTheEventLoop)
{
    for (const Wake wake : {Wake::now, Wake::later}) {
        SCOPED_TRACE(wake == Wake::now ? "now" : "later");
        Completion done;
        QStringList log;
        waitFor(done, log, QStringLiteral("a"));
        waitFor(done, log, QStringLiteral("b"));
        EXPECT_EQ(done.waiterCount(), 2);
        done.complete(wake);
        done.complete(wake); // a second completion wakes nobody twice
        if (wake == Wake::later) {
            EXPECT_TRUE(log.isEmpty()) << "not inside the completing call";
            ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
        }
        // Gives a wrongly queued second wake the chance to run before the log is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(log, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(done.waiterCount(), 0);

        // Done already: a new waiter goes straight through.
        waitFor(done, log, QStringLiteral("c"));
        EXPECT_EQ(log.size(), 3);
    }
}

TEST(Coroutines, AWaiterOutlivesTheCompletionsOwnerAndItsSignalSender)
{
    QStringList log;
    {
        Completion owned;
        waitFor(owned, log, QStringLiteral("owner gone"));
        // Completes through a copy. Both it and the owner are gone before the event loop runs, so
        // the queued wake has to rely on the state the waiter shares.
        Completion(owned).complete(Wake::later);
    }
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }));

    auto *sender = new QObject;
    Completion signalled;
    signalled.completeOn(sender, &QObject::objectNameChanged, Wake::now);
    waitFor(signalled, log, QStringLiteral("signal"));
    sender->setObjectName(QStringLiteral("one"));
    // The name changes again, so the signal is emitted a second time, after the waiter has gone
    // on.
    sender->setObjectName(QStringLiteral("two"));
    EXPECT_EQ(log.size(), 2) << "resumed once, on the first emission";

    auto *destroyed = new QObject;
    Completion gone;
    gone.completeOn(destroyed, &QObject::objectNameChanged, Wake::now);
    waitFor(gone, log, QStringLiteral("destroyed"));
    // Deleting the sender completes the wait as well; without that, a task waiting for a signal of
    // a dead object would hang for good.
    delete destroyed;
    delete sender;
    EXPECT_EQ(log, (QStringList{QStringLiteral("owner gone"), QStringLiteral("signal"),
                                QStringLiteral("destroyed")}));
}

TEST(Coroutines, ASharedResultGivesEachWaiterItsValueOrTheErrorAndKeepsTheFirst)
{
    SharedResult<QString> value;
    QStringList log;
    take(value, log);
    take(value, log);
    value.setValue(QStringLiteral("token"), Wake::now);
    // The result is settled already, so this error is dropped, and the waiter that comes next
    // still gets the value.
    value.setError(std::make_exception_ptr(std::runtime_error("late")), Wake::now);
    take(value, log);
    // Two waiters were suspended when the value came and the third came after it, which makes
    // three equal entries.
    EXPECT_EQ(log, QStringList(3, QStringLiteral("token")));

    SharedResult<QString> failed;
    log.clear();
    take(failed, log);
    failed.setError(std::make_exception_ptr(std::runtime_error("refused")), Wake::later);
    ASSERT_TRUE(waitUntil([&] { return !log.isEmpty(); }));
    EXPECT_EQ(log, QStringList{QStringLiteral("refused")});
}

TEST(Coroutines, AwaitingATemporaryAwaiterTakesNoReferenceAway)
{
    // GCC 12 destroys a braced aggregate awaiter twice, dropping a reference to the shared state
    // it never took; the state, and the value in it, would then go while the result still
    // holds them. These awaiters are not aggregates.
    Counted::live = 0;
    {
        SharedResult<Counted> result;
        int taken = 0;
        for (int i = 0; i < 3; ++i)
            takeCounted(result, taken);
        // The temporary dies at the end of this statement, so from here on the result's own copy
        // is the one that should live.
        result.setValue(Counted(), Wake::now);
        takeCounted(result, taken);
        // Three tasks were suspended and resumed by the value, and the fourth went straight
        // through.
        ASSERT_EQ(taken, 4);
        EXPECT_EQ(Counted::live, 1) << "the value the result keeps, and no copy more or less";
    }
    // A count above zero would mean a copy was leaked, one below zero that a value was destroyed
    // twice.
    EXPECT_EQ(Counted::live, 0);
}
