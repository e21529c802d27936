#pragma once

#include "VerdaleScreenModel.h"

#include <QAbstractListModel>

namespace stillwick {

// The planner screen's list as an item model: section headers, the empty lines, the earlier
// group's toggle, and the task and habit rows, in the screen model's order. New rows replace
// only what changed, so the list keeps its scroll position and an open menu's row.
class VerdaleRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, kindRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<VerdaleScreenModel::Row> &rows);
    const QList<VerdaleScreenModel::Row> &rows() const { return m_rows; }
    const VerdaleScreenModel::Row &row(int index) const { return m_rows.at(index); }
    // The row of a task or habit, or -1.
    int indexOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Headers and the empty lines are disabled: the keys pass over them (the delegate draws them
    // in the rows' colours).
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<VerdaleScreenModel::Row> m_rows;
};

} // namespace stillwick
