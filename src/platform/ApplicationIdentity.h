#pragma once

#include "platform/DesktopEntry.h"

#include <QHash>
#include <QList>
#include <QString>

namespace stillwick {

// What a window tells about the application that owns it.
struct WindowFacts {
    QString gtkApplicationId; // _GTK_APPLICATION_ID
    QString wmInstance;       // WM_CLASS, first part
    QString wmClass;          // WM_CLASS, second part
    QString executable;       // the owning process's executable, canonical; empty when unknown
};

// An application as identified from a window: its desktop-entry id and display name.
struct ApplicationIdentity {
    QString id;   // empty when nothing identifies the window
    QString name; // the entry's name, else the WM_CLASS class
    bool operator==(const ApplicationIdentity &) const = default;
};

// The installed desktop entries, for telling which application a window belongs to.
class DesktopEntryIndex {
public:
    DesktopEntryIndex() = default;
    // Entries in precedence order; for a repeated id the first wins. Hidden entries are left out.
    explicit DesktopEntryIndex(const QList<DesktopEntry> &entries);

    // Reads every entry of the given folders (precedence order).
    static DesktopEntryIndex scan(const QStringList &folders);

    // By _GTK_APPLICATION_ID, then WM_CLASS against StartupWMClass, then WM_CLASS against the
    // entry id ignoring case, then the executable against Exec, first among the entries that
    // are shown (the ones the application picker offers), then among the others (NoDisplay);
    // where several entries match one way, the earlier wins. A window that matches no entry is
    // identified by its WM_CLASS class.
    ApplicationIdentity identify(const WindowFacts &facts) const;

    qsizetype size() const { return m_entries.size(); }

private:
    // The keys of one group of entries (shown, or not shown), each to its first entry.
    struct Keys {
        QHash<QString, qsizetype> byId;
        QHash<QString, qsizetype> byIdLower;
        QHash<QString, qsizetype> byStartupClass;
        // Filled on first use: resolving every Exec line costs a PATH search each.
        QHash<QString, qsizetype> byExecutable;
    };
    const DesktopEntry *matchEntry(const Keys &keys, const WindowFacts &facts) const;
    void resolveExecutables() const;

    QList<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byId; // every entry, for telling repeated ids
    // [0] the shown entries, [1] the others.
    mutable Keys m_keys[2];
    mutable bool m_executablesResolved = false;
};

} // namespace stillwick
