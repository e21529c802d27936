#pragma once

#include <QListView>

namespace stillwick {

// A list of rows under titles. A section's header and a line that stands where rows would be are
// items the model leaves disabled (and keeps their look): Qt's own arrow keys, type-to-find and
// the keys arriving in the list pass over them. Home, End and the page keys, which Qt lets land
// on any row, go on to the nearest row the keys stand on.
class SectionedListView : public QListView {
public:
    using QListView::QListView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    // The first row from `from` on, a step at a time, that the keys stand on.
    QModelIndex stop(int from, int step) const;
};

} // namespace stillwick
