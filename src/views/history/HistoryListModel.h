#pragma once

#include "sessions/SessionArchive.h"
#include "views/common/Theme.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QTimeZone>
#include <QUuid>
#include <optional>
#include <vector>

namespace stillwick {

class ModeStore;

// Every session of the history, newest start first (equal starts keep archive order), one row
// each. Rows are worked out when the view asks for them, so a long history costs one sort. The
// running or paused session's row counts its focused time live, as the block above the list
// does: its stored copy is brought up to date only when the engine saves.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        startedRole = Qt::UserRole + 1, // the start in the pinned zone, as text
        focusedRole,                    // the focused time, as text
        statusRole,                     // the status name
        statusColorRole,                // ColorRole, as int
        symbolRole,                     // the mode's symbol name
        tintRole,                       // ColorRole of the mode's colour, as int
        idRole,
    };

    // What one row shows; Qt::DisplayRole is its name.
    struct Row {
        QUuid id;
        QString name;
        QString started;
        QString focused;
        QString status;
        ColorRole statusColor = ColorRole::secondary;
        QString symbol;
        ColorRole tint = ColorRole::blue;

        bool operator==(const Row &) const = default;
    };

    explicit HistoryListModel(const ModeStore &modes, QObject *parent = nullptr);

    // Takes a new archive or zone. The rows are redrawn in place when the same sessions stay in
    // the same order, so the list keeps its place while a session's values change.
    void setArchive(const SessionArchive &archive, const QTimeZone &zone);
    // The engine's current session and the session clock's reading, on every tick.
    void setCurrent(const std::optional<Session> &current, const QDateTime &now);
    // A mode's symbol or colour changed.
    void modesChanged();

    Row row(int index) const;
    // With `liveAt`, the focused time is counted at that instant; otherwise it is the stored one.
    static Row row(const Session &session, const QTimeZone &zone, const ModeStore &modes,
                   const std::optional<QDateTime> &liveAt = std::nullopt);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const ModeStore &m_modes;
    SessionArchive m_archive;
    QTimeZone m_zone;
    // Archive positions in list order.
    std::vector<qsizetype> m_order;
    std::optional<Session> m_current;
    QDateTime m_now;
    // The current session's row; -1 when it is not listed.
    int m_currentRow = -1;

    void findCurrentRow();
};

} // namespace stillwick
