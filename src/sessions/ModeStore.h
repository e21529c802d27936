#pragma once

#include "FocusMode.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace stillwick {

class Defaults;
class PreferencesStore;

// The user's ordered list of focus modes, stored under "focusModes" after every change. Seeds the
// built-in modes when nothing usable is stored, so after construction the list is never empty.
// Main thread only.
class ModeStore : public QObject {
    Q_OBJECT
public:
    // Where an undecodable stored list is kept before the built-in modes replace it.
    static constexpr const char *undecodableBackupKey = "focusModesUndecodable";

    ModeStore(std::shared_ptr<Defaults> defaults, PreferencesStore &preferences, QObject *parent = nullptr);

    const QList<FocusMode> &modes() const { return m_modes; }
    // Replaces the list without saving it.
    void setModes(const QList<FocusMode> &modes);

    QList<FocusMode> focusModes() const;
    QList<FocusMode> restModes() const;

    std::optional<FocusMode> mode(const std::optional<QUuid> &id) const;
    // Never fails: the mode with the id, else the first of the kind, else the first mode, else
    // a made-up unsaved "Focus" or "Break" mode.
    FocusMode mode(const std::optional<QUuid> &id, ModeKind orAnyOf) const;

    void add(const FocusMode &mode);
    // Replaces the mode with the same id; does nothing when there is none.
    void update(const FocusMode &mode);
    // Moves the modes at `fromOffsets` as one block before the mode that stood at `toOffset`.
    void move(const QSet<int> &fromOffsets, int toOffset);
    // Appends a copy with a new id and " copy" after the name (no websites carried over).
    void duplicate(const FocusMode &mode);
    // False, changing nothing, for the last mode of its kind. Otherwise removes it and drops the
    // planner routing rules that pointed at it.
    bool remove(const FocusMode &mode);

    // The text the Modes screen shows when it refuses to delete `mode`; nothing when it may go.
    std::optional<QString> refusalReason(const FocusMode &mode) const;

Q_SIGNALS:
    void modesChanged();

private:
    void load();
    void save();
    int countOfKind(ModeKind kind) const;

    std::shared_ptr<Defaults> m_defaults;
    PreferencesStore &m_preferences;
    QList<FocusMode> m_modes;
};

} // namespace stillwick
