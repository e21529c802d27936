// The watch that saves as a quit does when Qt ends the process with exit(): armed on the main
// thread, once at a time, whatever the build. Made on another thread, it would run the quit's
// save, and drop the lock and sockets, as that thread ends while the app runs on.
#include "platform/linux/DisplayLoss.h"

#include "ResultPrinter.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace stillwick;

namespace {

TEST(DisplayLoss, AWatchMadeOnAnotherThreadIsRefusedAndItsEndRunsNothing)
{
    std::atomic<int> ran = 0;
    std::optional<Result<std::unique_ptr<DisplayLoss>>> made;
    // The watch outlives the thread it was asked for on, as the app's would.
    std::thread([&] { made.emplace(DisplayLoss::watch([&] { ++ran; })); }).join();
    ASSERT_TRUE(made);
    EXPECT_EQ(ran, 0) << "the thread's end ran the watch";
    ASSERT_TRUE(made->hasError());
    EXPECT_EQ(made->error().message,
              QStringLiteral("the display-loss watch can only be made on the main thread"));
}

// On the main thread exit() runs the watch, which ends the process here with a code of its own:
// neither a watch refused on another thread before it, nor a second one refused while it lives,
// took its place.
TEST(DisplayLoss, AnExitOnTheMainThreadRunsTheWatch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Result<std::unique_ptr<DisplayLoss>> other = Error{};
            std::thread([&] { other = DisplayLoss::watch([] { std::_Exit(5); }); }).join();
            const Result<std::unique_ptr<DisplayLoss>> watch = DisplayLoss::watch([] { std::_Exit(3); });
            if (watch.hasError())
                std::_Exit(4);
            if (DisplayLoss::watch([] { std::_Exit(6); }).ok())
                std::_Exit(7);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
