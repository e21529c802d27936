/*
 * Fills its rectangle with the palette's separator colour; the fixed height keeps a layout from
 * stretching it vertically.
 */
#include "Divider.h"

#include "Theme.h"

#include <QPainter>

namespace stillwick {

Divider::Divider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ColorRole::separator, palette()));
}

} // namespace stillwick
