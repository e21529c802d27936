#pragma once

#include <QLayout>
#include <QList>

namespace stillwick {

// A grid of as many equal columns as fit: each at least `minimumCellWidth` wide and, when a
// maximum is given, at most that; the grid is centred when its cells cannot fill the width,
// and so is a grid of fewer items than columns unless told to keep to its columns. Rows take
// the height of their tallest item; an item narrower than its cell (a fixed-size card) is
// centred in it.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumCellWidth, int maximumCellWidth, int spacing, QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // Width the grid counts as its own when it chooses its columns though it cannot draw there:
    // the room a scroll bar beside it takes.
    void setColumnAllowance(int pixels);
    // Whether a grid of fewer items than columns is centred (the default) or fills the first
    // columns, so that it lines up with a fuller grid of the same columns above or below it.
    void setCentresShortGrid(bool centres);

    // The number of columns for a width, and the width of each.
    int columnCount(int width) const;
    int cellWidth(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_minimumCellWidth;
    int m_maximumCellWidth; // 0: no maximum
    int m_gap;
    int m_allowance = 0;
    bool m_centresShortGrid = true;
};

} // namespace stillwick
