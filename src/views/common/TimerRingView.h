#pragma once

#include "sessions/ModeTint.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainterPath;
class QVariantAnimation;

namespace stillwick {

class CountdownTransition;

// Everything the ring shows, given by its owner; the ring keeps nothing else.
struct TimerRingState {
    double progress = 0; // any value; clamped when drawn
    QString countdown;   // drawn large, verbatim
    QString caption;     // drawn small under it, verbatim
    ModeTint tint = ModeTint::accent;
    bool isPaused = false; // dims the arc only
    qreal diameter = 132;  // of the whole ring, in pixels

    bool operator==(const TimerRingState &) const = default;
};

namespace TimerRing {
// Both circles' stroke: 7.5 % of the diameter, at least 6.
qreal lineWidth(qreal diameter);
// The part of the circle the arc covers: a stub of 0.1 % at least, the full circle at most.
qreal arcFraction(double progress);
// The arc's opacity: dimmed while paused.
qreal arcOpacity(bool isPaused);
// The part of a ring of `diameter` whose arc (arcPath()) differs between two spans (sixteenths of
// a degree, clockwise from the top): around the arc's end, its round cap included.
QRectF endArea(qreal diameter, int fromSpan, int toSpan);
// The arc over `span` sixteenths of a degree from the top of `circle`, clockwise. It is made of
// pieces of a fixed span, so that all but the last are the same path, drawn to the same pixels,
// whatever the span: the outline of a longer curve would be flattened to other lines all along.
QPainterPath arcPath(const QRectF &circle, int span);
// What assistive technology reads for the ring.
QString accessibleName(const QString &caption, const QString &countdown);
} // namespace TimerRing

// The circular progress ring: a faint track, the arc of the session done from the top
// clockwise, and the countdown with its caption in the middle. The arc moves to a new progress
// with the spring; the countdown's digits roll.
class TimerRingView : public QWidget {
public:
    explicit TimerRingView(QWidget *parent = nullptr);

    void render(const TimerRingState &state);
    // Forgets what it shows: the next state is drawn as it stands, neither rolling nor springing
    // from this one (a new session's first frame).
    void clear();
    // For a ring over the window's own plain background (the popover, the timer screen): it fills
    // that colour under itself, so that a frame of its digits paints no widget behind it.
    void setOverWindowBackground(bool over);
    const TimerRingState &state() const { return m_state; }
    // The fraction the arc covers right now, mid-animation included.
    qreal shownFraction() const { return m_shownFraction; }
    // Whether the arc is on its way to a new progress.
    bool isSpringing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the track and the arc are drawn from; the picture is redrawn only when it changes.
    struct RingKey {
        qreal diameter = 0;
        qreal pixelRatio = 0;
        int arcSpan = 0; // sixteenths of a degree, as QPainter draws them
        QColor track;
        QColor arc;

        bool operator==(const RingKey &) const = default;
    };
    const QPixmap &ringPicture(const RingKey &key);
    // Repaints what the arc's move from one fraction to another changes.
    void updateArc(qreal from, qreal to);

    // Where the countdown and the caption go, and the caption as shown: worked out once per
    // size, font and caption, not in each frame of the digits.
    struct TextLayout {
        qreal diameter = 0;
        QString caption;
        QFont countdownFont;
        QFont captionFont;
        QRectF countdownBox;
        QRectF captionBox;
        QString shownCaption;
    };
    const TextLayout &textLayout();

    TimerRingState m_state;
    bool m_hasState = false;
    qreal m_shownFraction = 0;
    QVariantAnimation *m_arc;
    std::optional<TextLayout> m_text;
    CountdownTransition *m_countdown;
    // The rolling digits repaint many frames a second inside the ring; the ring's strokes are
    // drawn once per change instead of in each of them.
    RingKey m_ringKey;
    QPixmap m_ring;
    // The track alone, for the same diameter, ratio and colour: a tick copies the few pixels
    // around the arc's end from it rather than stroking the whole circle again.
    QPixmap m_track;
};

} // namespace stillwick
