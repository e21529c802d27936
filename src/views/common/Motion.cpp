#include "Motion.h"

#include "platform/MotionPreference.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QList>
#include <QPointer>
#include <QTimerEvent>
#include <QVariantAnimation>
#include <QtMath>

namespace stillwick {
namespace {

bool s_enabled = true;
bool s_reducedByDesktop = false;

QList<QPointer<QVariantAnimation>> &running()
{
    static QList<QPointer<QVariantAnimation>> animations;
    return animations;
}

// Qt's own driver with another interval: it advances every animation at once on each tick.
class PacedAnimationDriver final : public QAnimationDriver {
public:
    using QAnimationDriver::QAnimationDriver;

protected:
    void start() override
    {
        m_ticks.start(Motion::frameMilliseconds, Qt::PreciseTimer, this);
        QAnimationDriver::start();
    }
    void stop() override
    {
        m_ticks.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_ticks.timerId())
            advance();
    }

private:
    QBasicTimer m_ticks;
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

void Motion::paceFrames(QObject *owner)
{
    (new PacedAnimationDriver(owner))->install();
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
