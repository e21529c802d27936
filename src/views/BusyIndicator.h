#pragma once

#include <QWidget>

class QVariantAnimation;

namespace stillwick {

// The indeterminate progress indicator: an arc turning round a faint track, 32 pixels. It
// stands still where animations are off.
class BusyIndicator : public QWidget {
public:
    static constexpr int side = 32;

    explicit BusyIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_turn;
    qreal m_angle = 0;
};

} // namespace stillwick
