#pragma once

#include <QStyledItemDelegate>

namespace stillwick {

// Draws one history row: the mode's symbol in its colour, the name over the start, and the
// focused time over the status on the right. Every row is the same height.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 6;
    static constexpr int symbolFrame = 20;
    static constexpr int gap = 8;
};

} // namespace stillwick
