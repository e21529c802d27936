/*
 * Feeds the planner list to Qt's item views and turns a new set of rows into small model changes.
 * setRows() is the one writer of m_rows: it keeps the common head and tail, replaces the middle,
 * then signals kept rows whose content differs. The other methods only read m_rows, and indexOf()
 * leads from a task or habit id back to a row number.
 */
#include "VerdaleRowsModel.h"

namespace stillwick {
namespace {

// Identity, not equality: a task with a new subtitle is still the same item. Rows without an id,
// such as headers, are told apart by title, so a new title makes a new item.
bool sameItem(const VerdaleScreenModel::Row &a, const VerdaleScreenModel::Row &b)
{
    return a.kind == b.kind && a.id == b.id && (!a.id.isEmpty() || a.title == b.title);
}

} // namespace

void VerdaleRowsModel::setRows(const QList<VerdaleScreenModel::Row> &rows)
{
    if (rows == m_rows)
        return;
    // Rows that stay at both ends keep their place; the middle is removed and inserted anew
    // (the earlier group opening or closing, a refresh adding or removing tasks).
    qsizetype head = 0;
    while (head < rows.size() && head < m_rows.size() && sameItem(rows[head], m_rows[head]))
        ++head;
    qsizetype tail = 0;
    // The bounds leave out the head, so no row is counted twice. From [H, A, B, C] to [H, A, D,
    // C], head is 2 and tail is 1: one row is removed and one inserted at 2.
    while (tail < rows.size() - head && tail < m_rows.size() - head &&
           sameItem(rows[rows.size() - 1 - tail], m_rows[m_rows.size() - 1 - tail]))
        ++tail;
    const qsizetype removed = m_rows.size() - head - tail;
    const qsizetype inserted = rows.size() - head - tail;
    if (removed > 0) {
        // Qt's range includes its last row, hence the - 1.
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i)
            m_rows.insert(head + i, rows[head + i]);
        endInsertRows();
    }
    // Both lists have the same length by now, so one index serves both.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (m_rows[i] == rows[i])
            continue;
        m_rows[i] = rows[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

int VerdaleRowsModel::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const VerdaleScreenModel::Row &r = m_rows[i];
        if (!id.isEmpty() && r.id == id &&
            (r.kind == VerdaleScreenModel::Row::Kind::task || r.kind == VerdaleScreenModel::Row::Kind::habit))
            return int(i);
    }
    return -1;
}

int VerdaleRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VerdaleRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const VerdaleScreenModel::Row &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.title;
    case idRole:
        return r.id;
    case kindRole:
        return int(r.kind);
    default:
        return {};
    }
}

Qt::ItemFlags VerdaleRowsModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (!index.isValid() || index.row() >= m_rows.size())
        return flags;
    const VerdaleScreenModel::Row::Kind kind = m_rows[index.row()].kind;
    const bool read =
        kind == VerdaleScreenModel::Row::Kind::header || kind == VerdaleScreenModel::Row::Kind::emptyLine;
    return read ? flags & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable) : flags;
}

} // namespace stillwick
