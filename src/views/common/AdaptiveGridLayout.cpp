#include "AdaptiveGridLayout.h"

#include <QWidget>

namespace stillwick {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumCellWidth, int maximumCellWidth, int spacing,
                                       QWidget *parent)
    : QLayout(parent), m_minimumCellWidth(minimumCellWidth), m_maximumCellWidth(maximumCellWidth),
      m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::setColumnAllowance(int pixels)
{
    if (pixels == m_allowance)
        return;
    m_allowance = pixels;
    invalidate();
}

void AdaptiveGridLayout::setCentresShortGrid(bool centres)
{
    if (centres == m_centresShortGrid)
        return;
    m_centresShortGrid = centres;
    invalidate();
}

int AdaptiveGridLayout::columnCount(int width) const
{
    return qMax(1, (width + m_allowance + m_gap) / (m_minimumCellWidth + m_gap));
}

int AdaptiveGridLayout::cellWidth(int width) const
{
    const int columns = columnCount(width);
    const int share = (width - (columns - 1) * m_gap) / columns;
    return m_maximumCellWidth > 0 ? qMin(share, m_maximumCellWidth) : share;
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width, 0).marginsRemoved(m), false) + m.top() + m.bottom();
}

QSize AdaptiveGridLayout::sizeHint() const
{
    // Two columns' worth at the narrowest, for owners that ask before a width is known.
    const int width = 2 * m_minimumCellWidth + m_gap;
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const
{
    // The height follows the width (heightForWidth); a minimum height taken at the narrowest
    // width would hold the grid at one column's height whatever its width.
    return {m_minimumCellWidth, 0};
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            visible.append(item);
    }
    if (visible.isEmpty())
        return 0;
    const int columns = columnCount(rect.width());
    const int cell = cellWidth(rect.width());
    const auto itemWidth = [cell](QLayoutItem *item) {
        return qMin(qMax(cell, item->minimumSize().width()), item->maximumSize().width());
    };
    int widest = 0;
    for (QLayoutItem *item : visible)
        widest = qMax(widest, itemWidth(item));
    // Items wider than their cells (fixed-size cards) keep their size and close the gaps up
    // rather than run out of the grid.
    const int slot = qMax(cell, widest);
    // A grid of fewer items than columns is centred as the short row it is, unless it keeps to
    // its columns.
    const int filled = m_centresShortGrid ? int(qMin<qsizetype>(columns, visible.size())) : columns;
    const int used = qMin(rect.width(), filled * slot + (filled - 1) * m_gap);
    const int stride = filled > 1 ? (used - slot) / (filled - 1) : 0;
    const int left = rect.x() + qMax(0, (rect.width() - used) / 2);

    int y = rect.y();
    for (qsizetype start = 0; start < visible.size(); start += columns) {
        const qsizetype end = qMin(start + columns, visible.size());
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem *item = visible.at(i);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
            rowHeight = qMax(rowHeight, h);
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                QLayoutItem *item = visible.at(i);
                const int x = left + int(i - start) * stride;
                const int width = itemWidth(item);
                const int height = qMin(rowHeight, item->maximumSize().height());
                item->setGeometry(QRect(x + (slot - width) / 2, y + (rowHeight - height) / 2, width, height));
            }
        }
        y += rowHeight + m_gap;
    }
    return y - m_gap - rect.y();
}

} // namespace stillwick
