#pragma once

#include "sessions/FocusMode.h"
#include "views/common/Theme.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

class ModeStore;

// The Modes screen: every mode in the store's order, with the editor's working copy while it is
// open and the text of the last refused deletion. Every change goes through the store, which
// saves at once; the screen keeps no copy of the list.
class ModesListModel : public QObject {
    Q_OBJECT
public:
    struct Row {
        QUuid id;
        QString name;
        QString symbolName;
        ColorRole tint;
        QString subtitle;

        bool operator==(const Row &) const = default;
    };

    struct State {
        QList<Row> rows;
        // The last refused deletion, until a change goes through (a save, a copy, a move or a
        // deletion).
        std::optional<QString> deletionBlock;
        // The mode in the editor; none while the editor is closed.
        std::optional<FocusMode> editing;

        bool operator==(const State &) const = default;
    };

    explicit ModesListModel(ModeStore &store, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // "Focus · 25m · allows 1 app".
    static QString subtitle(const FocusMode &mode);
    // What "New mode" opens the editor with (a fresh id every time).
    static FocusMode newModeTemplate();

    void newMode();
    void edit(const QUuid &id);
    // The editor's Save with its cleaned copy: replaces the mode with that id, else appends it.
    void save(const FocusMode &mode);
    void cancel();
    void duplicate(const QUuid &id);
    // Refuses, with the reason shown under the list, to delete the last mode of its kind.
    void remove(const QUuid &id);
    // A drag of the rows at `fromOffsets` to before the row at `toOffset`.
    void move(const QSet<int> &fromOffsets, int toOffset);

Q_SIGNALS:
    void changed();

private:
    void refresh();
    void dropRefusal();
    std::optional<FocusMode> find(const QUuid &id) const;

    ModeStore &m_store;
    State m_state;
};

} // namespace stillwick
