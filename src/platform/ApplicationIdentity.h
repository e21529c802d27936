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
    // entry id ignoring case, then the executable against Exec; a window that matches no entry
    // is identified by its WM_CLASS class.
    ApplicationIdentity identify(const WindowFacts &facts) const;

    qsizetype size() const { return m_entries.size(); }

private:
    const DesktopEntry *matchEntry(const WindowFacts &facts) const;

    QList<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byId;
    QHash<QString, qsizetype> m_byIdLower;
    QHash<QString, qsizetype> m_byStartupClass;
    // Filled on first use: resolving every Exec line costs a PATH search each.
    mutable QHash<QString, qsizetype> m_byExecutable;
    mutable bool m_executablesResolved = false;
};

} // namespace stillwick
