#include "Motion.h"

#include "platform/Clock.h"
#include "platform/MotionPreference.h"

#include <QAnimationDriver>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QtMath>
#include <memory>

namespace stillwick {
namespace {

bool s_enabled = true;
bool s_reducedByDesktop = false;

QList<QPointer<QVariantAnimation>> &running()
{
    static QList<QPointer<QVariantAnimation>> animations;
    return animations;
}

// Qt's own driver with another interval, on the app's clock: it advances every animation at
// once on each tick. A clock set back only holds the animations for a frame: Qt skips a tick
// whose time went backwards and goes on from there.
class PacedAnimationDriver final : public QAnimationDriver {
public:
    PacedAnimationDriver(Clock &clock, QObject *parent) : QAnimationDriver(parent), m_clock(clock) {}

    qint64 elapsed() const override { return isRunning() ? m_startedAt.msecsTo(m_clock.now()) : 0; }

protected:
    void start() override
    {
        m_startedAt = m_clock.now();
        m_ticks = m_clock.callEvery(Motion::frameMilliseconds / 1000.0, [this] { advance(); });
        QAnimationDriver::start();
    }
    void stop() override
    {
        m_ticks.reset();
        QAnimationDriver::stop();
    }

private:
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_ticks;
    QDateTime m_startedAt;
};

qreal springCurveValue(qreal progress)
{
    return Motion::spring(progress);
}

} // namespace

qreal Motion::spring(qreal progress)
{
    // A critically damped spring of angular frequency 2π/0.35, with the 500 ms mapped to 0..1
    // and the result scaled so that it ends exactly at 1.
    const qreal k = 2 * M_PI / 0.35 * 0.5;
    const qreal p = qBound(0.0, progress, 1.0);
    return (1 - (1 + k * p) * qExp(-k * p)) / (1 - (1 + k) * qExp(-k));
}

QEasingCurve Motion::springCurve()
{
    QEasingCurve curve;
    curve.setCustomType(&springCurveValue);
    return curve;
}

bool Motion::isEnabled()
{
    return s_enabled && !s_reducedByDesktop;
}

void Motion::setEnabled(bool enabled)
{
    s_enabled = enabled;
    if (!isEnabled())
        finishRunning();
}

bool Motion::isReducedByDesktop()
{
    return s_reducedByDesktop;
}

void Motion::setReducedByDesktop(bool reduced)
{
    s_reducedByDesktop = reduced;
    if (!isEnabled())
        finishRunning();
}

void Motion::followDesktop(MotionPreference *preference)
{
    setReducedByDesktop(preference->reducesMotion());
    QObject::connect(preference, &MotionPreference::changed, preference,
                     [preference] { setReducedByDesktop(preference->reducesMotion()); });
    QObject::connect(preference, &QObject::destroyed, [] { setReducedByDesktop(false); });
}

void Motion::paceFrames(QObject *owner, Clock &clock)
{
    (new PacedAnimationDriver(clock, owner))->install();
}

void Motion::play(QVariantAnimation *animation, const QVariant &from, const QVariant &to, int milliseconds,
                  const QEasingCurve &curve)
{
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    if (!isEnabled()) {
        // Jumping to the end still reports the end value, so the owner redraws once.
        animation->setCurrentTime(milliseconds);
        return;
    }
    running().removeAll(nullptr);
    if (!running().contains(animation))
        running().append(animation);
    animation->start();
}

void Motion::finishRunning()
{
    const QList<QPointer<QVariantAnimation>> animations = running();
    running().clear();
    for (const QPointer<QVariantAnimation> &animation : animations) {
        if (animation && animation->state() == QAbstractAnimation::Running) {
            animation->setCurrentTime(animation->duration());
            animation->stop();
        }
    }
}

} // namespace stillwick
