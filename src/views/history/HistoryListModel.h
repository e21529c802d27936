#pragma once

#include "sessions/SessionArchive.h"
#include "views/common/Theme.h"

#include <QAbstractListModel>
#include <QTimeZone>
#include <QUuid>
#include <vector>

namespace stillwick {

class ModeStore;

// Every session of the history, newest start first (equal starts keep archive order), one row
// each. Rows are worked out when the view asks for them, so a long history costs one sort.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        startedRole = Qt::UserRole + 1, // the start in the pinned zone, as text
        focusedRole,                    // the stored focused time, as text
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
    // A mode's symbol or colour changed.
    void modesChanged();

    Row row(int index) const;
    static Row row(const Session &session, const QTimeZone &zone, const ModeStore &modes);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const ModeStore &m_modes;
    SessionArchive m_archive;
    QTimeZone m_zone;
    // Archive positions in list order.
    std::vector<qsizetype> m_order;
};

} // namespace stillwick
