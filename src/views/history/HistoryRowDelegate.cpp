/*
 * Paints a history row in two text lines with a symbol at the left, taking all its content from
 * the model's roles through the index. sizeHint() and paint() build on the same paddings, line
 * spacing and font heights, so a change to one needs the other to follow. Painting measures the
 * right column first and gives the name and start what width remains. Nothing is kept between
 * calls.
 */
#include "HistoryRowDelegate.h"

#include "HistoryListModel.h"
#include "views/common/FocusRing.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace stillwick {
namespace {

// Shared by sizeHint() and paint(): if they used different gaps, the second line would no longer
// fit the row's height.
constexpr int lineSpacing = 2;

// The model hands colours over as plain integers. A role without data reads as 0 and so yields
// whichever ColorRole has that value.
ColorRole roleAt(const QModelIndex &index, int role)
{
    return ColorRole(index.data(role).toInt());
}

} // namespace

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics body(Theme::font(FontRole::body));
    const QFontMetrics caption(Theme::font(FontRole::caption));
    // The index plays no part, so all rows get one height. With a body font 18 high and a caption
    // 14 high: 2 * 6 + 18 + 2 + 14 = 46.
    return {option.rect.width(), 2 * verticalPadding + body.height() + lineSpacing + caption.height()};
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = option.palette;
    const QRect inner =
        option.rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);

    const QFont bodyFont = Theme::font(FontRole::body);
    const QFont digitsFont = Theme::font(FontRole::body, true);
    const QFont captionFont = Theme::font(FontRole::caption);
    const QFontMetrics body(bodyFont);
    const QFontMetrics digits(digitsFont);
    const QFontMetrics caption(captionFont);
    const int firstLine = inner.top();
    const int secondLine = firstLine + body.height() + lineSpacing;

    // The symbol, centred in its frame.
    const int symbolSize = Theme::symbolPixels(FontRole::body);
    const QColor tint = Theme::color(roleAt(index, HistoryListModel::tintRole), colors);
    const QIcon symbol = SymbolProvider::icon(index.data(HistoryListModel::symbolRole).toString(), tint);
    // The added pixel offsets QRect::center() rounding down. With an inner area from 6 to 39 and a
    // symbol of 14, the centre is 22 and the symbol covers 16 to 29, ten pixels from either end.
    const QRect symbolRect(inner.left() + (symbolFrame - symbolSize) / 2,
                           inner.center().y() - symbolSize / 2 + 1, symbolSize, symbolSize);
    symbol.paint(painter, symbolRect);

    // The right column first: the name gives way to it.
    const QString focused = index.data(HistoryListModel::focusedRole).toString();
    const QString status = index.data(HistoryListModel::statusRole).toString();
    const int rightWidth = std::max(digits.horizontalAdvance(focused), caption.horizontalAdvance(status));
    // QRect::right() is the last pixel inside, hence the 1. In a row 480 wide starting at 0,
    // inner.right() is 467; a column of 60 covers 408 to 467.
    const QRect right(inner.right() - rightWidth + 1, firstLine, rightWidth, inner.height());
    painter->setFont(digitsFont);
    painter->setPen(Theme::color(ColorRole::primary, colors));
    painter->drawText(QRect(right.left(), firstLine, rightWidth, body.height()),
                      Qt::AlignRight | Qt::AlignVCenter, focused);
    painter->setFont(captionFont);
    painter->setPen(Theme::color(roleAt(index, HistoryListModel::statusColorRole), colors));
    painter->drawText(QRect(right.left(), secondLine, rightWidth, caption.height()),
                      Qt::AlignRight | Qt::AlignVCenter, status);

    const int textLeft = inner.left() + symbolFrame + gap;
    // Continuing that row, text starts at 12 + 20 + 8 = 40 and gets 408 - 8 - 40 = 360 pixels. A
    // wide right column could make this negative, so it stops at 0.
    const int textWidth = std::max(0, right.left() - gap - textLeft);
    painter->setFont(bodyFont);
    painter->setPen(Theme::color(ColorRole::primary, colors));
    painter->drawText(QRect(textLeft, firstLine, textWidth, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      body.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(captionFont);
    painter->setPen(Theme::color(ColorRole::secondary, colors));
    painter->drawText(
        QRect(textLeft, secondLine, textWidth, caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
        caption.elidedText(index.data(HistoryListModel::startedRole).toString(), Qt::ElideRight, textWidth));

    // A separator under every row but the last, from the text's edge.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QPen(Theme::color(ColorRole::separator, colors), 1));
        // The half pixel centres the antialiased line on the row's last pixel line; on a whole
        // number it would blur over two.
        const qreal y = option.rect.bottom() + 0.5;
        painter->drawLine(QPointF(textLeft, y), QPointF(option.rect.right() - horizontalPadding, y));
    }
    // Restored before the focus ring, which thus gets the painter without this row's pen, font or
    // antialiasing.
    painter->restore();
    // The row the keys stand on, as in every list.
    if (option.state.testFlag(QStyle::State_HasFocus))
        FocusRing::paintRow(painter, option.rect, option.palette, false);
}

} // namespace stillwick
