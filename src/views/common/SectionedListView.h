#pragma once

#include <QListView>

namespace stillwick {

// A list of rows under titles: rows that cannot be selected (a section's header, a line that
// stands where rows would be) are only read. The keys pass over them and stand on the rows
// that can be: the arrows, Home, End and the page keys move to the nearest such row their way,
// the keys arriving in the list stand on the first, and typing finds only such rows.
class SectionedListView : public QListView {
public:
    using QListView::QListView;

    // Whether the keys stand on the row.
    static bool isStop(const QModelIndex &index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyboardSearch(const QString &search) override;

private:
    // The first row from `from` on, a step at a time, that the keys stand on.
    QModelIndex stop(int from, int step) const;
};

} // namespace stillwick
