#include "SectionedListView.h"

namespace stillwick {

QModelIndex SectionedListView::stop(int from, int step) const
{
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    for (int row = from; row >= 0 && row < count; row += step) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        if (!isRowHidden(row) && index.flags().testFlag(Qt::ItemIsEnabled))
            return index;
    }
    return {};
}

QModelIndex SectionedListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    QModelIndex next;
    switch (action) {
    case MoveHome:
        next = stop(0, 1);
        break;
    case MoveEnd:
        next = stop(count - 1, -1);
        break;
    case MovePageUp:
    case MovePageDown: {
        // A page on, then to the nearest row the keys stand on: on that way first.
        const QModelIndex paged = QListView::moveCursor(action, modifiers);
        const int step = action == MovePageUp ? -1 : 1;
        const int from = paged.isValid() ? paged.row() : (step < 0 ? 0 : count - 1);
        next = stop(from, step);
        if (!next.isValid())
            next = stop(from, -step);
        break;
    }
    default:
        return QListView::moveCursor(action, modifiers);
    }
    // At either end the keys stay where they are.
    return next.isValid() ? next : currentIndex();
}

} // namespace stillwick
