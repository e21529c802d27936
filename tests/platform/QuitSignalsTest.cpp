// The signals that end the app reach the event loop as a Qt signal, in order, from a handler
// that only writes to a socket; once the listener goes they are dropped, so that one coming as
// the process ends cannot end it by a signal.
#include "platform/linux/QuitSignals.h"

#include "TestSupport.h"

#include <QList>
#include <array>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace stillwick;
using namespace stillwick::test;

namespace {

int s_caughtByTheOldHandler = 0;

extern "C" void oldHandler(int)
{
    ++s_caughtByTheOldHandler;
}

// Puts a handler of the test's own on the three signals for its life, then the one before.
struct OldHandlers {
    OldHandlers()
    {
        struct sigaction action {};
        action.sa_handler = oldHandler;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < QuitSignals::handled.size(); ++i)
            ::sigaction(QuitSignals::handled[i], &action, &before[i]);
    }
    ~OldHandlers()
    {
        for (std::size_t i = 0; i < QuitSignals::handled.size(); ++i)
            ::sigaction(QuitSignals::handled[i], &before[i], nullptr);
    }
    std::array<struct sigaction, QuitSignals::handled.size()> before{};
};

TEST(QuitSignals, EachSignalThatEndsTheAppArrivesOnTheEventLoopInOrder)
{
    OldHandlers old;
    QuitSignals signals;
    ASSERT_TRUE(signals.install().ok());
    QList<int> received;
    QObject::connect(&signals, &QuitSignals::received, [&](int signal) { received.append(signal); });

    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_TRUE(received.isEmpty()) << "nothing runs inside the handler";
    // From another thread too, as the kernel may deliver a signal to any of them.
    std::thread([] { ::kill(::getpid(), SIGHUP); }).join();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; })) << received.size();
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
    EXPECT_EQ(s_caughtByTheOldHandler, 0);

    EXPECT_EQ(QuitSignals::name(SIGTERM), QStringLiteral("SIGTERM"));
    EXPECT_EQ(QuitSignals::name(SIGINT), QStringLiteral("SIGINT"));
    EXPECT_EQ(QuitSignals::name(SIGHUP), QStringLiteral("SIGHUP"));
}

TEST(QuitSignals, OneListenerAtATimeAndOnceItGoesTheSignalsAreDropped)
{
    OldHandlers old;
    {
        QuitSignals first;
        ASSERT_TRUE(first.install().ok());
        QuitSignals second;
        const Result<void> taken = second.install();
        ASSERT_TRUE(taken.hasError());
        EXPECT_EQ(taken.error().message, QStringLiteral("the quit signals are taken by another listener"));
    }
    s_caughtByTheOldHandler = 0;
    ::raise(SIGTERM);
    EXPECT_EQ(s_caughtByTheOldHandler, 0) << "the handler before does not come back";

    QuitSignals again;
    ASSERT_TRUE(again.install().ok()) << "free again once the first has gone";
    int received = 0;
    QObject::connect(&again, &QuitSignals::received, [&] { ++received; });
    ::raise(SIGINT);
    EXPECT_TRUE(waitUntil([&] { return received == 1; }));
}

// The listener goes as the app's run ends; signals that come after it, before the process has
// ended, leave the end a normal one.
TEST(QuitSignals, SignalsAfterTheListenerHasGoneLeaveANormalExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                QuitSignals signals;
                if (signals.install().hasError())
                    std::_Exit(3);
            }
            for (int round = 0; round < 100; ++round) {
                for (const int signal : QuitSignals::handled)
                    ::raise(signal);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
