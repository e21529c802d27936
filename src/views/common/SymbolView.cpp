/*
 * Holds a symbol name and a role; each paint resolves the colour from the widget's own palette and
 * gets the tinted pixmap from SymbolProvider.
 */
#include "SymbolView.h"

#include "SymbolProvider.h"

#include <QPainter>

namespace stillwick {

SymbolView::SymbolView(int pixels, QWidget *parent) : QWidget(parent), m_pixels(pixels)
{
    setFixedSize(pixels, pixels);
}

void SymbolView::setSymbol(const QString &symbol, ColorRole role)
{
    if (symbol == m_symbol && role == m_role)
        return;
    m_symbol = symbol;
    m_role = role;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    // Without this, an empty name would be drawn as the missing-image icon.
    if (m_symbol.isEmpty())
        return;
    // Looked up at each paint, so a palette change recolours it.
    QPainter painter(this);
    painter.drawPixmap(rect(), SymbolProvider::pixmap(m_symbol, m_pixels, Theme::color(m_role, palette()),
                                                      devicePixelRatioF()));
}

} // namespace stillwick
