/*
 * Paints a mode card by hand and turns Return and Enter into ordinary button clicks. setContent()
 * stores what the card shows and schedules a repaint; paintEvent() then draws from those fields,
 * background first and text last. The card's size and corner radius are constants that both the
 * constructor and the painting use, so a change to them has to suit both.
 */
#include "ModeCardButton.h"

#include "views/common/FocusRing.h"
#include "views/common/SymbolProvider.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace stillwick {
namespace {

constexpr qreal cornerRadius = 18;
constexpr qreal rowSpacing = 10;
constexpr qreal selectedBorder = 2.5;
constexpr qreal plainBorder = 1;
constexpr qreal plainBorderOpacity = 0.25;
// As a bordered button's background.
constexpr qreal selectedWashOpacity = 0.16;
constexpr qreal textInset = 10;

} // namespace

ModeCardButton::ModeCardButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(cardWidth, cardHeight);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty(FocusRing::radiusProperty, cornerRadius);
}

void ModeCardButton::setContent(const QString &name, const QString &detail, const QString &symbolName,
                                ColorRole modeTint, bool isSelected)
{
    m_name = name;
    m_detail = detail;
    m_symbolName = symbolName;
    m_tint = modeTint;
    m_selected = isSelected;
    // The checked state is for the button's own state; painting follows m_selected, as a click
    // toggles a checkable button by itself.
    setChecked(isSelected);
    setAccessibleName(name);
    setAccessibleDescription(detail);
    setToolTip(name);
    update();
}

void ModeCardButton::keyPressEvent(QKeyEvent *event)
{
    // The ring on a card says Return chooses it: a window around it must not answer for it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // click() runs directly connected slots before it returns and does nothing on a disabled
        // button. Space, left to the base class, clicks on release instead.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ModeCardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();

    // The border is stroked inside the card's edge.
    const qreal border = m_selected ? selectedBorder : plainBorder;
    // Half the pen width on each side keeps the whole stroke within the widget. At 2.5 the path is
    // inset by 1.25 and its radius becomes 16.75, so the stroke's outer edge still curves at 18.
    const QRectF card = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius - border / 2, cornerRadius - border / 2);
    painter.fillPath(shape, Theme::material(Material::regularCard, pal));
    // A chosen card is filled with its colour too: a coloured outline alone read as the focus
    // ring, which goes round the card just outside it.
    if (m_selected) {
        QColor wash = Theme::color(m_tint, pal);
        // Multiplied, so that a theme colour with transparency of its own keeps it: an alpha of
        // 0.5 becomes 0.08.
        wash.setAlphaF(wash.alphaF() * selectedWashOpacity);
        painter.fillPath(shape, wash);
    }
    QColor borderColor = m_selected ? Theme::color(m_tint, pal) : Theme::color(ColorRole::secondary, pal);
    if (!m_selected)
        borderColor.setAlphaF(borderColor.alphaF() * plainBorderOpacity);
    painter.setPen(QPen(borderColor, border));
    painter.drawPath(shape);
    // Covers the border too, but comes before the symbol and text, which stay undimmed while
    // pressed.
    if (isDown()) {
        painter.fillPath(shape, Theme::color(ColorRole::separator, pal));
    }

    const QFont nameFont = Theme::font(FontRole::headline);
    const QFont detailFont = Theme::font(FontRole::caption2);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF detailMetrics(detailFont);
    const int symbolSize = Theme::symbolPixels(FontRole::largeSymbol);
    const qreal height = symbolSize + rowSpacing + nameMetrics.height() + rowSpacing + detailMetrics.height();
    // Centres the stack of symbol, name and detail: one 90 high in the 116 high card starts at 13.
    // A stack too tall starts at the top edge, so it overflows at the bottom only.
    qreal y = (height < cardHeight) ? (cardHeight - height) / 2 : 0;
    const qreal textWidth = cardWidth - 2 * textInset;

    const QColor symbolColor =
        m_selected ? Theme::color(m_tint, pal) : Theme::color(ColorRole::secondary, pal);
    const QIcon symbol = SymbolProvider::icon(m_symbolName, symbolColor);
    symbol.paint(&painter, QRect((cardWidth - symbolSize) / 2, qRound(y), symbolSize, symbolSize));
    y += symbolSize + rowSpacing;

    painter.setFont(nameFont);
    painter.setPen(Theme::color(ColorRole::primary, pal));
    painter.drawText(QRectF(textInset, y, textWidth, nameMetrics.height()), Qt::AlignCenter,
                     nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
    y += nameMetrics.height() + rowSpacing;

    painter.setFont(detailFont);
    painter.setPen(Theme::color(ColorRole::tertiary, pal));
    painter.drawText(QRectF(textInset, y, textWidth, detailMetrics.height()), Qt::AlignCenter,
                     detailMetrics.elidedText(m_detail, Qt::ElideRight, textWidth));
}

} // namespace stillwick
