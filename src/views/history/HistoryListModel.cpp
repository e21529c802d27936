/*
 * Presents the session archive as a flat list, sorted through a vector of archive positions so
 * that the sessions themselves are never moved. setArchive() replaces the data and setCurrent()
 * marks one row as live; both use findCurrentRow() to tie the current session to its row by id.
 * data() builds a Row on request, from the live session for that row and from the archive for the
 * others. m_order and m_archive belong together and must be replaced in the same step.
 */
#include "HistoryListModel.h"

#include "sessions/ModeStore.h"
#include "sessions/TimeFormatting.h"
#include "views/common/SessionFigures.h"

#include <algorithm>
#include <numeric>

namespace stillwick {

HistoryListModel::HistoryListModel(const ModeStore &modes, QObject *parent)
    : QAbstractListModel(parent), m_modes(modes)
{
}

void HistoryListModel::setArchive(const SessionArchive &archive, const QTimeZone &zone)
{
    // Starts at 9:00, 11:00 and 10:00 give the order 1, 2, 0.
    std::vector<qsizetype> order(size_t(archive.sessions.size()));
    std::iota(order.begin(), order.end(), 0);
    const QList<Session> &sessions = archive.sessions;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return sessions[a].startedAt > sessions[b].startedAt; });

    // Compares ids while m_archive and m_order still hold the old list. The sizes are checked
    // first because std::equal reads m_order as far as the new order goes.
    const bool sameRows =
        order.size() == m_order.size() &&
        std::equal(order.begin(), order.end(), m_order.begin(),
                   [&](qsizetype a, qsizetype b) { return sessions[a].id == m_archive.sessions[b].id; });
    if (sameRows) {
        m_archive = archive;
        m_zone = zone;
        m_order = std::move(order);
        findCurrentRow();
        // An empty list has no first or last index to announce.
        if (!m_order.empty())
            Q_EMIT dataChanged(index(0), index(int(m_order.size()) - 1));
        return;
    }
    // Views must hear of the reset before the data changes, and may ask for rows again only after
    // endResetModel().
    beginResetModel();
    m_archive = archive;
    m_zone = zone;
    m_order = std::move(order);
    findCurrentRow();
    endResetModel();
}

void HistoryListModel::setCurrent(const std::optional<Session> &current, const QDateTime &now)
{
    const int before = m_currentRow;
    const bool sameSession = current && m_current && current->id == m_current->id;
    m_current = current;
    m_now = now;
    // The search walks the whole list, so it is skipped on ticks where the session stays the same.
    if (!sameSession)
        findCurrentRow();
    // The row that was live goes back to its stored values and the new one starts counting. From 3
    // to -1 only row 3 is redrawn; from 3 to 3 the break keeps it to one signal.
    for (int row : {before, m_currentRow}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {focusedRole, statusRole, statusColorRole});
        if (before == m_currentRow)
            break;
    }
}

void HistoryListModel::findCurrentRow()
{
    m_currentRow = -1;
    if (!m_current)
        return;
    for (size_t row = 0; row < m_order.size(); ++row) {
        if (m_archive.sessions[m_order[row]].id == m_current->id) {
            m_currentRow = int(row);
            return;
        }
    }
}

// Rows keep no copy of a mode, so announcing the two roles is enough: the next data() call looks
// the mode up again.
void HistoryListModel::modesChanged()
{
    if (!m_order.empty())
        Q_EMIT dataChanged(index(0), index(int(m_order.size()) - 1), {symbolRole, tintRole});
}

HistoryListModel::Row HistoryListModel::row(const Session &session, const QTimeZone &zone,
                                            const ModeStore &modes, const std::optional<QDateTime> &liveAt)
{
    const FocusMode mode = modes.mode(session.modeID, session.effectiveKind());
    const bool completed = session.status == SessionStatus::completed;
    return {
        session.id,
        session.shownName(),
        TimeFormatting::dayAndClock(session.startedAt, zone),
        TimeFormatting::compact(liveAt ? SessionFigures::focused(session, *liveAt) : session.focusedDuration),
        toString(session.status),
        completed ? ColorRole::success : ColorRole::secondary,
        mode.symbolName,
        Theme::role(mode.tint),
    };
}

// The index must be within the list; data() checks it first, and other callers have to do so
// themselves.
HistoryListModel::Row HistoryListModel::row(int index) const
{
    if (index == m_currentRow && m_current)
        return row(*m_current, m_zone, m_modes, m_now);
    return row(m_archive.sessions[m_order[size_t(index)]], m_zone, m_modes);
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_order.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_order.size())
        return {};
    const Row shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shown.name;
    case startedRole:
        return shown.started;
    case focusedRole:
        return shown.focused;
    case statusRole:
        return shown.status;
    case statusColorRole:
        // Passed as a plain int, so a reader of this role or tintRole has to cast it back to
        // ColorRole.
        return int(shown.statusColor);
    case symbolRole:
        return shown.symbol;
    case tintRole:
        return int(shown.tint);
    case idRole:
        return shown.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(startedRole, "started");
    names.insert(focusedRole, "focused");
    names.insert(statusRole, "status");
    names.insert(statusColorRole, "statusColor");
    names.insert(symbolRole, "symbol");
    names.insert(tintRole, "tint");
    names.insert(idRole, "id");
    return names;
}

} // namespace stillwick
