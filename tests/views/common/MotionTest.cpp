#include "views/common/Motion.h"

#include "platform/fake/FakeMotionPreference.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVariantAnimation>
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

TEST(Motion, PacedFramesComeThirtyASecondOnTheSameTimingAndCurve)
{
    MotionReset reset;
    Motion::setEnabled(true);
    auto pace = std::make_unique<QObject>();
    Motion::paceFrames(pace.get());

    // A countdown digit's roll, its frames as they come.
    QVariantAnimation roll;
    const QEasingCurve curve(QEasingCurve::OutCubic);
    QElapsedTimer clock;
    QList<qint64> frameTimes;
    QObject::connect(&roll, &QVariantAnimation::valueChanged, [&](const QVariant &value) {
        frameTimes.append(clock.elapsed());
        EXPECT_DOUBLE_EQ(value.toDouble(), curve.valueForProgress(roll.currentTime() / 300.0))
            << "at " << roll.currentTime() << " ms";
    });
    QEventLoop loop;
    QObject::connect(&roll, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    clock.start();
    Motion::play(&roll, 0.0, 1.0, Motion::digitMilliseconds, curve);
    loop.exec();

    ASSERT_EQ(roll.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(roll.currentValue().toDouble(), 1.0);
    // 300 ms at 30 frames a second: about nine, where Qt's own pace draws eighteen. A busy
    // machine only makes them fewer.
    EXPECT_LE(frameTimes.size(), 12);
    EXPECT_GE(frameTimes.size(), 3);
    for (qsizetype i = 2; i < frameTimes.size(); ++i)
        EXPECT_GE(frameTimes.at(i) - frameTimes.at(i - 1), Motion::frameMilliseconds - 8) << "frame " << i;
}
