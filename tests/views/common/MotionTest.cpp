#include "views/common/Motion.h"

#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeMotionPreference.h"

#include <QCoreApplication>
#include <QVariantAnimation>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace stillwick;

namespace {

// Leaves motion switched on for the next test.
struct MotionReset {
    ~MotionReset() { Motion::setEnabled(true); }
};

} // namespace

TEST(Motion, SpringCurve)
{
    EXPECT_DOUBLE_EQ(Motion::spring(0), 0);
    EXPECT_DOUBLE_EQ(Motion::spring(1), 1);
    EXPECT_NEAR(Motion::spring(100.0 / 500), 0.54, 0.005) << "at 100 ms";
    EXPECT_NEAR(Motion::spring(370.0 / 500), 0.99, 0.005) << "at 370 ms";
    qreal previous = 0;
    for (int ms = 10; ms <= 500; ms += 10) {
        const qreal value = Motion::spring(ms / 500.0);
        EXPECT_GT(value, previous) << "critically damped: it never turns back (" << ms << " ms)";
        EXPECT_LE(value, 1.0) << "and never overshoots";
        previous = value;
    }
    EXPECT_DOUBLE_EQ(Motion::springCurve().valueForProgress(0.2), Motion::spring(0.2));
}

TEST(Motion, SwitchedOffEveryAnimationJumpsToItsEnd)
{
    MotionReset reset;
    QVariantAnimation running;
    QList<double> seen;
    QObject::connect(&running, &QVariantAnimation::valueChanged,
                     [&](const QVariant &v) { seen.append(v.toDouble()); });

    Motion::play(&running, 0.0, 1.0, 500, Motion::springCurve());
    EXPECT_EQ(running.state(), QAbstractAnimation::Running);
    EXPECT_NE(running.currentValue().toDouble(), 1.0);

    Motion::setEnabled(false);
    EXPECT_FALSE(Motion::isEnabled());
    EXPECT_EQ(running.state(), QAbstractAnimation::Stopped) << "a running animation is finished";
    EXPECT_DOUBLE_EQ(running.currentValue().toDouble(), 1.0);

    seen.clear();
    QVariantAnimation later;
    QObject::connect(&later, &QVariantAnimation::valueChanged,
                     [&](const QVariant &v) { seen.append(v.toDouble()); });
    Motion::play(&later, 0.2, 0.8, 500, Motion::springCurve());
    EXPECT_EQ(later.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(later.currentValue().toDouble(), 0.8);
    ASSERT_FALSE(seen.isEmpty()) << "the owner hears the end value";
    EXPECT_DOUBLE_EQ(seen.last(), 0.8);
}

TEST(Motion, FollowsTheDesktopsReducedMotion)
{
    MotionReset reset;
    {
        FakeMotionPreference desktop;
        Motion::followDesktop(&desktop);
        EXPECT_TRUE(Motion::isEnabled());

        QVariantAnimation animation;
        Motion::play(&animation, 0.0, 1.0, 500, Motion::springCurve());
        desktop.setReducesMotion(true);
        EXPECT_TRUE(Motion::isReducedByDesktop());
        EXPECT_FALSE(Motion::isEnabled());
        EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 1.0);

        desktop.setReducesMotion(false);
        EXPECT_TRUE(Motion::isEnabled());

        // The tests' switch and the desktop's are separate: either turns animations off.
        Motion::setEnabled(false);
        EXPECT_FALSE(Motion::isEnabled());
        Motion::setEnabled(true);
        desktop.setReducesMotion(true);
    }
    EXPECT_TRUE(Motion::isEnabled()) << "a preference that goes away no longer holds animations off";
}

// The fake clock's time, which a test may set back as the wall clock can be, while the ticks
// keep their pace (the app's clock times its waits on the boot clock).
class SteppedClock final : public Clock {
public:
    QDateTime now() const override { return ticks.now().addMSecs(offsetMs); }
    qint64 monotonicMs() const override { return ticks.monotonicMs(); }
    std::unique_ptr<ClockTimer> callAfter(double seconds, std::function<void()> fire) override
    {
        return ticks.callAfter(seconds, std::move(fire));
    }
    std::unique_ptr<ClockTimer> callEvery(double interval, std::function<void()> fire) override
    {
        return ticks.callEvery(interval, std::move(fire));
    }

    FakeClock ticks;
    qint64 offsetMs = 0;
};

// On the app's clock, moved by hand: a frame each 33 ms and none between, each at the time and
// on the curve Qt's own pace would give; a clock set back holds the animation for one frame.
TEST(Motion, PacedFramesComeThirtyASecondOnTheSameTimingAndCurve)
{
    MotionReset reset;
    Motion::setEnabled(true);
    SteppedClock clock;
    auto pace = std::make_unique<QObject>();
    Motion::paceFrames(pace.get(), clock);
    const double frame = Motion::frameMilliseconds / 1000.0;

    // A countdown digit's roll, its frames as they come.
    QVariantAnimation roll;
    const QEasingCurve curve(QEasingCurve::OutCubic);
    QList<int> frameTimes;
    QObject::connect(&roll, &QVariantAnimation::valueChanged, [&](const QVariant &value) {
        frameTimes.append(roll.currentTime());
        EXPECT_DOUBLE_EQ(value.toDouble(), curve.valueForProgress(roll.currentTime() / 300.0))
            << "at " << roll.currentTime() << " ms";
    });
    Motion::play(&roll, 0.0, 1.0, Motion::digitMilliseconds, curve);
    // The animation joins the pace through queued calls.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    frameTimes.clear();

    clock.ticks.advance(0.020);
    EXPECT_TRUE(frameTimes.isEmpty()) << "no frame between two";
    clock.ticks.advance(0.013);
    EXPECT_EQ(frameTimes, QList<int>{33});
    clock.ticks.advance(frame);
    EXPECT_EQ(frameTimes, (QList<int>{33, 66}));

    clock.offsetMs = -3600 * 1000;
    clock.ticks.advance(frame);
    EXPECT_EQ(roll.currentTime(), 66) << "set back an hour: held for a frame";
    clock.ticks.advance(frame);
    EXPECT_EQ(roll.currentTime(), 99) << "and on from there";

    for (int i = 0; i < 10 && roll.state() == QAbstractAnimation::Running; ++i)
        clock.ticks.advance(frame);
    EXPECT_EQ(roll.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(roll.currentValue().toDouble(), 1.0);
    // 300 ms at a frame each 33 ms: nine frames and the end, where Qt's own pace draws eighteen.
    EXPECT_EQ(frameTimes, (QList<int>{33, 66, 99, 132, 165, 198, 231, 264, 297, 300}));
}
