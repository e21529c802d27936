#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QPointF;
class QTransform;
class QVariantAnimation;

namespace stillwick {

// A countdown text whose changed characters roll: the old one slides down and fades while the
// new one drops in from above. Characters that stay are drawn still; a text of another length
// rolls as a whole. Digits of one advance, unkerned (Theme::ringCountdownFont()), keep the
// characters that stay in place; in another font they may move, and a change repaints it all.
//
// A roll repaints many frames a second. Each character is drawn into a picture once (per font,
// colour, scale and sub-pixel offset) and every frame only places the pictures: drawing the
// glyphs themselves would shape the text again and hand each glyph's pixels to worker threads.
class CountdownTransition : public QObject {
public:
    explicit CountdownTransition(QObject *parent = nullptr);

    // Called on every frame that changes what is drawn, so the owner can repaint.
    std::function<void()> onFrame;

    // Shows `text`, rolling from the previous one when animations are on.
    void setText(const QString &text, bool roll = true);
    QString text() const { return m_text; }
    bool isRolling() const;

    // Draws the text centred in `box`, and nothing outside it.
    void paint(QPainter &painter, const QRectF &box, const QFont &font, const QColor &color) const;
    // The part of `box` the last change and each frame of its roll draw differently: the columns
    // of the characters that changed, or the whole box (another length, characters that move, a
    // roll cut short, a text not yet drawn).
    QRectF changedArea(const QRectF &box) const;

    // How many character pictures were drawn so far: a steady count shows frames reuse them.
    int picturesDrawn() const { return m_picturesDrawn; }

private:
    // One character drawn at a sub-pixel offset; `origin` is the whole pixel the pen stood in,
    // in the picture's device pixels.
    struct Picture {
        QImage image;
        QPoint origin;
    };
    // Where each character of a text starts, from the text shaped whole.
    struct Placement {
        QString text;
        QList<qreal> x;
        qreal width = 0;
    };
    // What a frame of the roll puts on the screen, as far as the eye tells: the device row and
    // the opacity (in the paint engine's 256 steps, taken 8 at a time) of the outgoing and the
    // incoming characters.
    struct Look {
        int outgoingRow = 0;
        int outgoingAlpha = 0;
        int incomingRow = 0;
        int incomingAlpha = 0;

        bool operator==(const Look &) const = default;
    };
    // At `progress` of a roll; absent before the text was first drawn.
    std::optional<Look> look(qreal progress) const;

    // Draws `character` with its pen at `pen` moved down by `dy`.
    void drawCharacter(QPainter &painter, const QTransform &toLogical, QChar character, const QPointF &pen,
                       qreal dy, qreal opacity) const;
    const Picture &picture(QChar character, int subX, int subY) const;
    const Placement &placement(const QString &text) const;

    QString m_text;
    QString m_previous;
    qreal m_progress = 1;
    // A roll cut short by the next text leaves characters of both in columns the new one keeps.
    bool m_cutShort = false;
    QVariantAnimation *m_animation;
    // The last frame asked for.
    std::optional<Look> m_shownLook;

    // What the pictures and placements were made for; any change starts them afresh.
    mutable QFont m_font;
    mutable QColor m_color;
    mutable qreal m_ratio = 0;
    mutable QHash<quint64, Picture> m_pictures;
    mutable Placement m_placements[2];
    // The changed area of the current text, with the box it was worked out in.
    mutable std::optional<std::pair<QRectF, QRectF>> m_changedArea;
    mutable int m_picturesDrawn = 0;
    // Where the last paint put the text: how far a character rolls, and its baseline's row.
    mutable qreal m_travel = 0;
    mutable qreal m_baselineOnDevice = 0;
};

} // namespace stillwick
