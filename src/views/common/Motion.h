#pragma once

#include <QEasingCurve>
#include <QVariant>

class QObject;
class QVariantAnimation;

namespace stillwick {

class Clock;
class MotionPreference;

// The app's few animations and the one switch for all of them. Off, every animation jumps to
// its end: tests and captures switch it off, and so does the desktop's "reduce animations".
class Motion {
public:
    // The ring's spring (response 0.35 s, critically damped), played over 500 ms.
    static constexpr int springMilliseconds = 500;
    // A countdown digit that changes slides 0.35 em down and fades while the new one drops in.
    static constexpr int digitMilliseconds = 300;
    static constexpr qreal digitTravelEm = 0.35;
    // Time between two frames of any animation: 30 a second.
    static constexpr int frameMilliseconds = 33;

    // The spring's position at `progress` (0 to 1) of its 500 ms; 0.54 at 100 ms, 0.99 at 370 ms.
    static qreal spring(qreal progress);
    static QEasingCurve springCurve();

    // Whether animations play: switched on, and the desktop does not ask to reduce motion.
    static bool isEnabled();
    static void setEnabled(bool enabled);
    static bool isReducedByDesktop();
    // Keeps animations off while the desktop asks for reduced motion.
    static void followDesktop(MotionPreference *preference);

    // Draws every animation at one frame each frameMilliseconds of `clock`, in place of Qt's 60 a
    // second. The timings and curves stay; a frame costs the app a wake-up and a paint whether or
    // not the eye needs it, and the ticking countdown rolls all the time a window shows it. The
    // pace lasts as long as `owner`, which the clock must outlive; in the app it ends before the
    // application object, while there is still an event loop to hand the animations back to.
    static void paceFrames(QObject *owner, Clock &clock);

    // Plays `animation` from `from` to `to`, or sets it at its end at once when animations are
    // off. A running animation that Motion started is finished when animations switch off.
    static void play(QVariantAnimation *animation, const QVariant &from, const QVariant &to, int milliseconds,
                     const QEasingCurve &curve);

private:
    static void finishRunning();
    static void setReducedByDesktop(bool reduced);
};

} // namespace stillwick
