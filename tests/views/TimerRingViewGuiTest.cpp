/*
 * Checks the timer ring's size, accessible text, painting and animation. Each test fixes the look,
 * renders states built by ring(), then reads the view's properties or samples single pixels of its
 * window's picture. The sample points are worked out from the diameter and line width, with the
 * view at the window's top left corner.
 */
#include "GuiTestSupport.h"
#include "views/TimerRingView.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

TimerRingState ring(double progress, bool paused = false, qreal diameter = 132)
{
    return {progress, QStringLiteral("12:30"), QStringLiteral("Deep work"), ModeTint::purple, paused, diameter};
}

// Motion is one switch for the whole process, so a test that turns it on must not leave it on for
// the next.
struct MotionReset {
    ~MotionReset() { Motion::setEnabled(false); }
};

// The ring over an opaque window, as it is shown.
QImage picture(TimerRingView &view)
{
    // Grabs the parent, so the view must have one; the ring's translucent parts come out blended
    // with the window's background.
    return view.parentWidget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(TimerRingView, SizeAndAccessibleText)
{
    useFixedLook();
    TimerRingView view;
    view.render(ring(0.4, false, 210));
    EXPECT_EQ(view.size(), QSize(210, 210));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Deep work, 12:30 remaining"));
    EXPECT_EQ(view.objectName(), QStringLiteral("timerRing"));
}

TEST(TimerRingView, DrawsTheArcFromTheTopClockwiseAndDimsOnlyItWhenPaused)
{
    useFixedLook();
    const qreal d = 132;
    const qreal w = TimerRing::lineWidth(d);
    const QColor purple(0x9f, 0x4b, 0xbb);
    QWidget window;
    window.setAutoFillBackground(true);
    TimerRingView view(&window);

    view.render(ring(0.5));
    QImage image = picture(view);
    savePicture(&window, QStringLiteral("ring-half"));
    const QPoint top(qRound(d / 2) + 4, qRound(w / 2));         // just right of twelve o'clock
    const QPoint right(qRound(d - w / 2), qRound(d / 2));        // three o'clock: done
    const QPoint left(qRound(w / 2), qRound(d / 2));             // nine o'clock: still to come
    EXPECT_LE(qAbs(image.pixelColor(top).red() - purple.red()), 8);
    EXPECT_LE(qAbs(image.pixelColor(right).blue() - purple.blue()), 8);
    const QColor track = image.pixelColor(left);
    // The purple's own lightness is (187 + 75) / 2 = 131, well under 180, so the arc could not
    // pass for the track.
    EXPECT_GT(track.lightness(), 180) << "the faint track, not the arc";

    view.render(ring(0.5, true));
    image = picture(view);
    const QColor dimmed = image.pixelColor(right);
    EXPECT_GT(dimmed.lightness(), purple.lightness() + 20) << "the arc at 0.45";
    EXPECT_EQ(image.pixelColor(left), track) << "the track is unchanged";

    // At no progress the arc is a small round stub at the top; at full it closes.
    view.render(ring(0));
    image = picture(view);
    EXPECT_LE(qAbs(image.pixelColor(QPoint(qRound(d / 2), qRound(w / 2))).red() - purple.red()), 12);
    EXPECT_EQ(image.pixelColor(right), image.pixelColor(left)) << "both on the track";
    // Progress past 1 draws a full ring: wrapped round to 0.4, the arc would stop short of nine
    // o'clock, which lies at 0.75.
    view.render(ring(1.4));
    image = picture(view);
    EXPECT_LE(qAbs(image.pixelColor(left).red() - purple.red()), 8);
}

TEST(TimerRingView, TheArcSpringsToANewProgressUnlessMotionIsOff)
{
    useFixedLook();
    MotionReset reset;
    TimerRingView view;
    view.render(ring(0.2));
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.2) << "the first progress is shown at once";

    Motion::setEnabled(true);
    view.render(ring(0.6));
    EXPECT_LT(view.shownFraction(), 0.6) << "on its way";
    // A new target while the arc is still moving: switching motion off must land on this one, not
    // on 0.6.
    view.render(ring(0.8));
    Motion::setEnabled(false);
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.8) << "switched off: at the end at once";

    view.render(ring(0.3));
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.3);
}
