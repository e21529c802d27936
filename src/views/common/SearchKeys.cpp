/*
 * One event filter watches both the search field and its results, and moves the focus between them
 * on Down and Up. A key it acts on stops there; the others go on to the widget they were meant
 * for.
 */
#include "SearchKeys.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace stillwick::SearchKeys {
namespace {

class SearchKeyFilter : public QObject {
public:
    SearchKeyFilter(QLineEdit *field, QAbstractItemView *results)
        : QObject(field), m_field(field), m_results(results)
    {
        field->installEventFilter(this);
        results->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys from the number pad carry KeypadModifier and still count; Shift+Down, for one,
        // stays with the field.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (watched == m_field && key->key() == Qt::Key_Down) {
            const QAbstractItemModel *model = m_results ? m_results->model() : nullptr;
            // An empty list gives an invalid index, and the field then gets the key as usual.
            const QModelIndex first = model ? model->index(0, 0, m_results->rootIndex()) : QModelIndex();
            if (!first.isValid())
                return false;
            m_results->setFocus(Qt::TabFocusReason);
            m_results->setCurrentIndex(first);
            return true;
        }
        // With no current row, row() is -1, so Up leaves the list then too.
        if (watched == m_results && key->key() == Qt::Key_Up && m_results->currentIndex().row() <= 0) {
            m_field->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        return false;
    }

private:
    QLineEdit *m_field;
    // The filter belongs to the field, so the list may go first; this then turns null.
    QPointer<QAbstractItemView> m_results;
};

} // namespace

void join(QLineEdit *field, QAbstractItemView *results)
{
    new SearchKeyFilter(field, results);
}

} // namespace stillwick::SearchKeys
