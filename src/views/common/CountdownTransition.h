#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QColor;
class QFont;
class QPainter;
class QRectF;
class QVariantAnimation;

namespace stillwick {

// A countdown text whose changed characters roll: the old one slides down and fades while the
// new one drops in from above. Characters that stay are drawn still; a text of another length
// rolls as a whole. Needs digits of one advance (Theme::digitsFamily()).
class CountdownTransition : public QObject {
public:
    explicit CountdownTransition(QObject *parent = nullptr);

    // Called on every frame, so the owner can repaint.
    std::function<void()> onFrame;

    // Shows `text`, rolling from the previous one when animations are on.
    void setText(const QString &text, bool roll = true);
    QString text() const { return m_text; }
    bool isRolling() const;

    // Draws the text centred in `box`.
    void paint(QPainter &painter, const QRectF &box, const QFont &font, const QColor &color) const;

private:
    QString m_text;
    QString m_previous;
    qreal m_progress = 1;
    QVariantAnimation *m_animation;
};

} // namespace stillwick
