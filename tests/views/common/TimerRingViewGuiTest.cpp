#include "GuiTestSupport.h"
#include "views/common/CountdownTransition.h"
#include "views/common/TimerRingView.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QtMath>
#include <algorithm>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

TimerRingState ring(double progress, bool paused = false, qreal diameter = 132)
{
    return {progress, QStringLiteral("12:30"), QStringLiteral("Deep work"), ModeTint::purple, paused,
            diameter};
}

struct MotionReset {
    ~MotionReset() { Motion::setEnabled(false); }
};

// The ring over an opaque window, as it is shown.
QImage picture(TimerRingView &view)
{
    return view.parentWidget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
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
    const QPoint top(qRound(d / 2) + 4, qRound(w / 2));   // just right of twelve o'clock
    const QPoint right(qRound(d - w / 2), qRound(d / 2)); // three o'clock: done
    const QPoint left(qRound(w / 2), qRound(d / 2));      // nine o'clock: still to come
    EXPECT_LE(qAbs(image.pixelColor(top).red() - purple.red()), 8);
    EXPECT_LE(qAbs(image.pixelColor(right).blue() - purple.blue()), 8);
    const QColor track = image.pixelColor(left);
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
    view.render(ring(1.4));
    image = picture(view);
    EXPECT_LE(qAbs(image.pixelColor(left).red() - purple.red()), 8);
}

TEST(TimerRingView, TheRingFollowsTheLookAndTheArcBetweenRepaintsOfItsDigits)
{
    useFixedLook();
    const qreal d = 132;
    const qreal r = (d - TimerRing::lineWidth(d)) / 2;
    const QColor purple(0x9f, 0x4b, 0xbb);
    // Along the ring from the top, clockwise.
    const auto at = [&](qreal fraction) {
        return QPoint(qRound(d / 2 + r * qSin(fraction * 2 * M_PI)),
                      qRound(d / 2 - r * qCos(fraction * 2 * M_PI)));
    };
    QWidget window;
    window.setAutoFillBackground(true);
    TimerRingView view(&window);
    view.render(ring(0.5));
    QImage image = picture(view);
    const QColor lightTrack = image.pixelColor(at(0.75));
    EXPECT_EQ(image.pixelColor(at(0.55)), lightTrack);

    // The rolling digits repaint only their box; a later whole repaint still shows what changed.
    view.render({0.6, QStringLiteral("12:29"), QStringLiteral("Deep work"), ModeTint::purple, false, d});
    window.setPalette(Theme::fixedPalette(true));
    image = picture(view);
    EXPECT_LE(qAbs(image.pixelColor(at(0.55)).red() - purple.red()), 8) << "the arc moved on";
    EXPECT_LT(image.pixelColor(at(0.75)).lightness(), lightTrack.lightness() - 40) << "the dark look's track";
}

TEST(TimerRingView, TheArcSpringsToANewProgressUnlessMotionIsOff)
{
    useFixedLook();
    MotionReset reset;
    TimerRingView view;
    view.show();
    view.render(ring(0.2));
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.2) << "the first progress is shown at once";

    ManualAnimationDriver driver;
    Motion::setEnabled(true);
    view.render(ring(0.6));
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.2) << "not moved yet";
    driver.advanceBy(100);
    EXPECT_NEAR(view.shownFraction(), 0.2 + 0.4 * Motion::spring(0.2), 0.02) << "the spring, 100 ms in";
    const qreal midway = view.shownFraction();
    view.render(ring(0.8));
    EXPECT_DOUBLE_EQ(view.shownFraction(), midway) << "a new target continues from where the arc is";
    driver.advanceBy(500);
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.8);
    view.render(ring(0.9));
    Motion::setEnabled(false);
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.9) << "switched off: at the end at once";

    view.render(ring(0.3));
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.3);
}

TEST(TimerRingView, AMoveSmallerThanAPixelAlongTheRingIsShownAtOnce)
{
    useFixedLook();
    MotionReset reset;
    ManualAnimationDriver driver;
    Motion::setEnabled(true);
    TimerRingView view;
    view.show();
    view.render(ring(0.5, false, 210));
    // One second of a 50-minute session: a fifth of a pixel along a 210 px ring.
    view.render(ring(0.5 + 1.0 / 3000, false, 210));
    EXPECT_FALSE(view.isSpringing());
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.5 + 1.0 / 3000);
    // A minute of a five-minute break is a fifth of the ring: it springs.
    view.render(ring(0.7, false, 210));
    EXPECT_TRUE(view.isSpringing());
    // A tiny step while it springs joins the spring instead of cutting it short.
    const qreal moving = view.shownFraction();
    view.render(ring(0.7 + 1.0 / 3000, false, 210));
    EXPECT_TRUE(view.isSpringing());
    EXPECT_DOUBLE_EQ(view.shownFraction(), moving);
    driver.advanceBy(600);
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.7 + 1.0 / 3000);
}

TEST(TimerRingView, AClosedWindowsRingNeitherSpringsNorRollsAndShowsTheLatestWhenOpened)
{
    useFixedLook();
    MotionReset reset;
    ManualAnimationDriver driver;
    Motion::setEnabled(true);
    QWidget window;
    window.setAutoFillBackground(true);
    TimerRingView view(&window);
    window.show();
    view.render(ring(0.2));
    window.hide();

    view.render({0.6, QStringLiteral("12:29"), QStringLiteral("Deep work"), ModeTint::purple, false, 132});
    EXPECT_FALSE(view.isSpringing());
    EXPECT_DOUBLE_EQ(view.shownFraction(), 0.6);
    const QImage atOnce = picture(view);
    driver.advanceBy(150);
    EXPECT_EQ(picture(view), atOnce) << "no frames of rolling digits while nobody sees them";

    window.show();
    view.render({0.9, QStringLiteral("12:28"), QStringLiteral("Deep work"), ModeTint::purple, false, 132});
    EXPECT_TRUE(view.isSpringing()) << "seen again, it moves as before";
    driver.advanceBy(150);
    EXPECT_NE(picture(view), atOnce);
}

TEST(TimerRing, TheAreaOfAnArcsMoveHoldsAllOfTheStrokeThatChanges)
{
    // Spans in sixteenths of a degree: a tick's step, a step back, and the longest move drawn
    // again alone (ten degrees), across the top and the circle's outermost points.
    const QPair<int, int> moves[] = {{0, 6},       {1000, 1004}, {1436, 1444}, {1320, 1480}, {1600, 1440},
                                     {2800, 2960}, {4240, 4400}, {5700, 5760}, {2879, 2881}, {1439, 1599}};
    for (const qreal d : {132.0, 210.0, 320.0}) {
        const qreal w = TimerRing::lineWidth(d);
        const qreal r = (d - w) / 2;
        const auto at = [&](qreal span, qreal radius) {
            const qreal angle = qDegreesToRadians(span / 16);
            return QPointF(d / 2 + radius * qSin(angle), d / 2 - radius * qCos(angle));
        };
        for (const auto &[from, to] : moves) {
            SCOPED_TRACE(testing::Message() << d << ": " << from << " to " << to);
            // A pixel of antialiasing round the stroke.
            const QRectF area = TimerRing::endArea(d, from, to).adjusted(1, 1, -1, -1);
            // The arc is drawn in ten-degree pieces from the top: the last piece of the shorter
            // arc changes with the longer one.
            const int start = qMin(from, to) / 160 * 160;
            for (qreal span = start; span <= qMax(from, to); span += 0.5) {
                for (const qreal radius : {r - w / 2, r, r + w / 2})
                    EXPECT_TRUE(area.contains(at(span, radius))) << span << " at " << radius;
            }
            // The round caps at both ends.
            for (const int end : {from, to}) {
                for (int degrees = 0; degrees < 360; degrees += 15) {
                    const QPointF offset(w / 2 * qCos(qDegreesToRadians(qreal(degrees))),
                                         w / 2 * qSin(qDegreesToRadians(qreal(degrees))));
                    EXPECT_TRUE(area.contains(at(end, r) + offset)) << end << " cap " << degrees;
                }
            }
        }
    }
}

// Keeps the regions of the paint events a widget gets.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return QObject::eventFilter(watched, event);
    }
};

TEST(TimerRingView, ATickRepaintsTheArcsEndAndTheRollingDigitsOnly)
{
    useFixedLook();
    MotionReset reset;
    const qreal d = 210;
    const qreal w = TimerRing::lineWidth(d);
    QWidget window;
    window.setAutoFillBackground(true);
    TimerRingView view(&window);
    view.render({0.5, QStringLiteral("12:30"), QStringLiteral("Deep work"), ModeTint::purple, false, d});
    window.show();
    QCoreApplication::processEvents();
    PaintLog log(&view);
    ManualAnimationDriver driver;
    Motion::setEnabled(true);

    // A second of a 25-minute session: the arc's end creeps on, the last digit rolls.
    view.render(
        {0.5 + 1.0 / 1500, QStringLiteral("12:29"), QStringLiteral("Deep work"), ModeTint::purple, false, d});
    for (int tick = 0; tick < 20; ++tick) {
        driver.advanceBy(16);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(log.regions.isEmpty());
    QRegion painted;
    for (const QRegion &region : std::as_const(log.regions))
        painted += region;
    const QPoint arcEnd(qRound(d / 2), qRound(d - w / 2)); // six o'clock
    EXPECT_TRUE(painted.contains(arcEnd));
    EXPECT_FALSE(painted.contains(QPoint(qRound(w / 2), qRound(d / 2)))) << "nine o'clock stands still";
    EXPECT_FALSE(painted.contains(QPoint(qRound(d / 2) - 40, qRound(d / 2) - 10))) << "and so do the minutes";
    EXPECT_LT(painted.boundingRect().width() * painted.boundingRect().height(), d * d / 4);

    // What the parts make is what a whole repaint makes.
    EXPECT_EQ(window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32),
              picture(view));
}

// A ring as the popover and the timer screen show it: over the window's own background.
struct ShownRing {
    explicit ShownRing(const TimerRingState &state)
    {
        window.setAutoFillBackground(true);
        view.setOverWindowBackground(true);
        view.render(state);
        window.resize(view.size());
        window.show();
        QCoreApplication::processEvents();
    }
    // What the window's repaints, whole and in parts, left on the screen.
    QImage onScreen()
    {
        QCoreApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The window painted whole, as it stands now.
    QImage paintedWhole() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    TimerRingView view{&window};
};

// The largest difference in a colour channel between two pictures of one size, and how many
// pixels differ at all.
struct Difference {
    int worst = 0;
    int pixels = 0;
};
Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < qMin(a.height(), b.height()); ++y) {
        for (int x = 0; x < qMin(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int worst =
                std::max({qAbs(p.red() - q.red()), qAbs(p.green() - q.green()), qAbs(p.blue() - q.blue())});
            d.worst = std::max(d.worst, worst);
            d.pixels += worst > 0;
        }
    }
    return d;
}

TEST(TimerRingView, TheScreenShowsWhatAWholeRepaintDrawsAfterEveryKindOfChange)
{
    useFixedLook();
    MotionReset reset;
    // A tick of the countdown from `from` to `to`; a pause (a new caption, a dimmed arc) this far
    // into its roll; or, with `ticks`, that many seconds of a session of as many, from its start.
    struct Case {
        const char *name;
        QString from;
        QString to;
        int pauseAt = -1;
        int ticks = 0;
    };
    const Case cases[] = {
        {"plain tick", QStringLiteral("12:30"), QStringLiteral("12:29")},
        {"kerned pair", QStringLiteral("21:11"), QStringLiteral("21:10")},
        {"kerned pair, minutes", QStringLiteral("11:00"), QStringLiteral("10:59")},
        {"whole repaint 30 ms into a roll", QStringLiteral("12:30"), QStringLiteral("12:29"), 30},
        {"whole repaint 150 ms into a roll", QStringLiteral("00:30"), QStringLiteral("00:29"), 150},
        {"many ticks", {}, {}, -1, 900},
    };
    // The animations' pace: 30 frames a second.
    constexpr int frame = 33;
    for (const qreal d : {132.0, 210.0, 320.0}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at d = " << d);
            const auto state = [&](double progress, const QString &countdown, bool paused = false) {
                return TimerRingState{progress,
                                      countdown,
                                      paused ? QStringLiteral("Paused") : QStringLiteral("Deep work"),
                                      ModeTint::purple,
                                      paused,
                                      d};
            };
            const auto clock = [](int seconds) {
                return QStringLiteral("%1:%2")
                    .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                    .arg(seconds % 60, 2, 10, QLatin1Char('0'));
            };
            ShownRing shown(c.ticks > 0 ? state(0, clock(c.ticks)) : state(0.5, c.from));
            ManualAnimationDriver driver;
            Motion::setEnabled(true);
            TimerRingState last;
            // Moves time on, and compares the screen with a whole repaint where asked.
            const auto advance = [&](int milliseconds, bool compare) {
                driver.advanceBy(milliseconds);
                if (compare) {
                    const Difference now = difference(shown.onScreen(), shown.paintedWhole());
                    EXPECT_EQ(now.pixels, 0) << "worst " << now.worst << " at " << driver.elapsed() << " ms";
                }
            };
            if (c.ticks == 0) {
                last = state(0.5 + 1.0 / 1500, c.to);
                shown.view.render(last);
                for (int at = 0; at < 400; at += frame) {
                    if (c.pauseAt >= at && c.pauseAt < at + frame) {
                        advance(c.pauseAt - at, false);
                        last = state(last.progress, c.to, true);
                        shown.view.render(last);
                        advance(at + frame - c.pauseAt, true);
                    } else {
                        advance(frame, true);
                    }
                }
            } else {
                // A second's frames: the digits' roll, the arc's spring where the step is seen.
                for (int second = 1; second <= c.ticks; ++second) {
                    last = state(double(second) / c.ticks, clock(c.ticks - second));
                    shown.view.render(last);
                    advance(100, false);
                    advance(200, false);
                    advance(700, second % 100 == 0);
                }
                // The clock set back a few seconds.
                for (int second = c.ticks - 1; second >= c.ticks - 10; --second) {
                    last = state(double(second) / c.ticks, clock(c.ticks - second));
                    shown.view.render(last);
                    advance(1000, false);
                }
            }
            // And as a ring drawn at once in the same state.
            Motion::setEnabled(false);
            const QImage screen = shown.onScreen();
            EXPECT_EQ(difference(screen, shown.paintedWhole()).pixels, 0);
            ShownRing atOnce(last);
            const Difference fresh = difference(screen, atOnce.onScreen());
            EXPECT_EQ(fresh.pixels, 0) << "worst " << fresh.worst;
        }
    }
}

TEST(CountdownTransition, ChangedDigitsRollUnlessMotionIsOff)
{
    useFixedLook();
    MotionReset reset;
    QImage canvas(200, 60, QImage::Format_ARGB32_Premultiplied);
    const QFont font = Theme::ringCountdownFont(200);
    const auto draw = [&](const CountdownTransition &text) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        text.paint(painter, QRectF(0, 0, 200, 60), font, Qt::black);
    };

    ManualAnimationDriver driver;
    CountdownTransition text;
    int frames = 0;
    text.onFrame = [&] { ++frames; };
    text.setText(QStringLiteral("15:00"));
    EXPECT_FALSE(text.isRolling()) << "the first text is shown at once";
    draw(text);
    const QImage still = canvas.copy();

    Motion::setEnabled(true);
    text.setText(QStringLiteral("14:59"));
    EXPECT_TRUE(text.isRolling());
    draw(text);
    // The "1" that stays does not move; the last digit is mid-roll.
    const QFontMetricsF metrics(font);
    const int left = qRound((200 - metrics.horizontalAdvance(QStringLiteral("15:00"))) / 2);
    const QRect one(left, 0, qFloor(metrics.horizontalAdvance(QLatin1Char('1'))), 60);
    const QRect last(left + qCeil(metrics.horizontalAdvance(QStringLiteral("15:0"))), 0,
                     qFloor(metrics.horizontalAdvance(QLatin1Char('0'))), 60);
    EXPECT_EQ(canvas.copy(one), still.copy(one));
    QImage blank(one.size(), still.format());
    blank.fill(Qt::white);
    EXPECT_NE(still.copy(one), blank) << "the region holds the digit";
    driver.advanceBy(150);
    EXPECT_TRUE(text.isRolling());
    draw(text);
    EXPECT_EQ(canvas.copy(one), still.copy(one)) << "still, half-way";
    EXPECT_NE(canvas.copy(last), still.copy(last)) << "the last digit is on its way";
    Motion::setEnabled(false);
    EXPECT_FALSE(text.isRolling()) << "switched off: the roll ends at once";
    EXPECT_GE(frames, 2);

    text.setText(QStringLiteral("14:58"));
    EXPECT_FALSE(text.isRolling());
    draw(text);
    EXPECT_NE(canvas, still);
}

TEST(CountdownTransition, DrawsTheTextAsTheTextEngineDoesFromPicturesMadeOnce)
{
    useFixedLook();
    // The sizes of the popover's and the timer screen's rings at scale 1 and 2, at a place off
    // the pixel grid; "11" is a kerned pair in the digits' font.
    struct Case {
        qreal diameter;
        qreal scale;
        QString text;
    };
    const Case cases[] = {{132, 1, QStringLiteral("12:30")},
                          {210, 1, QStringLiteral("11:11")},
                          {132, 2, QStringLiteral("11:10")},
                          {210, 2, QStringLiteral("1:00:00")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.diameter << " @" << c.scale << "x " << c.text.toStdString());
        const QFont font = Theme::ringCountdownFont(c.diameter);
        const QFontMetricsF metrics(font);
        const QRectF box(12.3, 20.6, c.diameter * 0.85, metrics.height());
        const QColor ink(0x1d, 0x1d, 0x1f);
        QImage canvas(QSize(220, 100) * c.scale, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(c.scale);
        canvas.fill(Qt::white);
        QImage expected = canvas.copy();
        {
            QPainter painter(&expected);
            painter.setFont(font);
            painter.setPen(ink);
            const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
            painter.drawText(
                QPointF(box.left() + (box.width() - metrics.horizontalAdvance(c.text)) / 2, baseline),
                c.text);
        }
        CountdownTransition text;
        text.setText(c.text);
        int pictures = 0;
        for (int frame = 0; frame < 3; ++frame) {
            QImage drawn = canvas.copy();
            QPainter painter(&drawn);
            text.paint(painter, box, font, ink);
            painter.end();
            EXPECT_EQ(differingPixels(drawn, expected), 0) << "frame " << frame;
            if (frame == 0)
                pictures = text.picturesDrawn();
        }
        // A character's picture for each place it takes, made in the first frame.
        EXPECT_LE(pictures, c.text.size());
        EXPECT_EQ(text.picturesDrawn(), pictures);
    }
}

TEST(CountdownTransition, AChangeRepaintsTheColumnsOfTheCharactersThatRoll)
{
    useFixedLook();
    MotionReset reset;
    ManualAnimationDriver driver;
    const QFont font = Theme::ringCountdownFont(132);
    const QRectF box(10, 10, 112, QFontMetricsF(font).height());
    QImage canvas(160, 80, QImage::Format_ARGB32_Premultiplied);
    CountdownTransition text;
    text.setText(QStringLiteral("12:30"));
    EXPECT_EQ(text.changedArea(box), box) << "not drawn yet";
    {
        QPainter painter(&canvas);
        text.paint(painter, box, font, Qt::black);
    }
    // The middle of the character at `index`.
    const auto column = [&](int index) {
        const QFontMetricsF metrics(font);
        const QString shown = text.text();
        const qreal left = box.center().x() - metrics.horizontalAdvance(shown) / 2;
        return QPointF(left + metrics.horizontalAdvance(shown.left(index)) +
                           metrics.horizontalAdvance(shown.at(index)) / 2,
                       box.center().y());
    };

    Motion::setEnabled(true);
    text.setText(QStringLiteral("12:29"));
    QRectF area = text.changedArea(box);
    EXPECT_TRUE(area.contains(column(3)) && area.contains(column(4)));
    EXPECT_FALSE(area.contains(column(0)) || area.contains(column(1))) << "the minutes stand still";
    EXPECT_EQ(area.top(), box.top());
    EXPECT_EQ(area.bottom(), box.bottom());

    driver.advanceBy(100);
    text.setText(QStringLiteral("12:28"));
    EXPECT_EQ(text.changedArea(box), box) << "cut short, the older roll's characters go too";
    driver.advanceBy(400);
    EXPECT_FALSE(text.isRolling());
    text.setText(QStringLiteral("12:27"));
    area = text.changedArea(box);
    EXPECT_TRUE(area.contains(column(4)));
    EXPECT_FALSE(area.contains(column(3)));

    text.setText(QStringLiteral("1:00:00"));
    EXPECT_EQ(text.changedArea(box), box) << "another length rolls as a whole";
}

TEST(CountdownTransition, CharactersThatStayButMoveAreRepaintedWithTheOnesThatRoll)
{
    useFixedLook();
    MotionReset reset;
    ManualAnimationDriver driver;
    // Shaped with its pairs, the digits' font sets "11" closer than "10": "21:10" is wider, and
    // every character of it sits elsewhere.
    QFont font = Theme::ringCountdownFont(132);
    font.setKerning(true);
    const QRectF box(10, 10, 112, QFontMetricsF(font).height());
    ASSERT_NE(QFontMetricsF(font).horizontalAdvance(QStringLiteral("21:11")),
              QFontMetricsF(font).horizontalAdvance(QStringLiteral("21:10")));
    QImage canvas(160, 80, QImage::Format_ARGB32_Premultiplied);
    CountdownTransition text;
    const auto draw = [&] {
        QPainter painter(&canvas);
        text.paint(painter, box, font, Qt::black);
    };
    text.setText(QStringLiteral("21:11"));
    draw();
    Motion::setEnabled(true);
    text.setText(QStringLiteral("21:10"));
    EXPECT_EQ(text.changedArea(box), box);
    draw();
    driver.advanceBy(400);
    // "10" to "09" keeps the width: the last two columns roll, the rest stands.
    text.setText(QStringLiteral("21:09"));
    draw();
    EXPECT_LT(text.changedArea(box).width(), box.width() / 2);
}

TEST(CountdownTransition, AFrameThatWouldDrawWhatIsShownAlreadyIsNotAskedFor)
{
    useFixedLook();
    MotionReset reset;
    ManualAnimationDriver driver;
    const QFont font = Theme::ringCountdownFont(132);
    QImage canvas(160, 80, QImage::Format_ARGB32_Premultiplied);
    CountdownTransition text;
    int frames = 0;
    text.onFrame = [&] { ++frames; };
    text.setText(QStringLiteral("40:00"));
    {
        QPainter painter(&canvas);
        text.paint(painter, QRectF(10, 10.4, 140, 40), font, Qt::black);
    }
    frames = 0;
    Motion::setEnabled(true);
    text.setText(QStringLiteral("39:59"));
    // The roll's 300 ms at the animation timer's 16 ms: 19 steps after its start.
    for (int tick = 0; tick < 20; ++tick)
        driver.advanceBy(16);
    EXPECT_FALSE(text.isRolling());
    // Its start shows the old text where it stands, and the curve's last steps move less than a
    // pixel and an opacity step.
    EXPECT_LE(frames, 17);
    EXPECT_GE(frames, 12) << "every step that shows a change is drawn";
}
