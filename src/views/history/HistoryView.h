#pragma once

#include "HistoryModel.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QListView;

namespace stillwick {

// The history screen: the current session in detail with where the history file lies, a line,
// and every session of the history in a list drawn row by row as it scrolls into view.
class HistoryView : public QWidget {
public:
    static constexpr QSize smallestSize{480, 420};

    explicit HistoryView(HistoryModel &model, QWidget *parent = nullptr);

    void render(const HistoryModel::State &state);
    QListView *list() const { return m_list; }

private:
    HistoryModel &m_model;
    QLabel *m_noSession;
    QWidget *m_details;
    QList<QLabel *> m_labels;
    QList<QLabel *> m_values;
    QLabel *m_storePath;
    QLabel *m_header;
    QListView *m_list;
};

} // namespace stillwick
