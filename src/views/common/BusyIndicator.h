#pragma once

#include <QWidget>

class QVariantAnimation;

namespace stillwick {

// The indeterminate progress indicator: an arc turning round a faint track, 32 pixels (16 for
// the small control size). It stands still where animations are off.
class BusyIndicator : public QWidget {
public:
    static constexpr int side = 32;
    static constexpr int smallSide = 16;

    explicit BusyIndicator(QWidget *parent = nullptr, int pixels = side);

    QSize sizeHint() const override { return {m_side, m_side}; }
    // Draws in this colour (the arc; the track faintly) instead of the palette's text, for an
    // indicator on a filled button.
    void setColor(const QColor &color);
    // Whether the arc is going round (shown, with animations on).
    bool isTurning() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_turn;
    qreal m_angle = 0;
    int m_side;
    QColor m_color;
};

} // namespace stillwick
