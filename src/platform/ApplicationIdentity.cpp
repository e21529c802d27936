/*
 * Indexes desktop entries under several keys and looks a window's facts up in them. The
 * constructor fills the id and class maps; the executable maps wait for the first lookup that gets
 * that far. Each map holds positions in m_entries, so that list must not be reordered once
 * indexed.
 */
#include "ApplicationIdentity.h"

namespace stillwick {
namespace {

QString displayName(const DesktopEntry &entry)
{
    if (!entry.localizedName.isEmpty())
        return entry.localizedName;
    if (!entry.name.isEmpty())
        return entry.name;
    // The constructor skips entries without an id, so an indexed entry always has a name to show.
    return entry.id;
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(const QList<DesktopEntry> &entries)
{
    for (const DesktopEntry &entry : entries) {
        if (entry.hidden || entry.id.isEmpty() || m_byId.contains(entry.id))
            continue;
        const qsizetype index = m_entries.size();
        m_entries.append(entry);
        m_byId.insert(entry.id, index);
        Keys &keys = m_keys[entry.isShown() ? 0 : 1];
        keys.byId.insert(entry.id, index);
        // Ids that differ only in case share one lower-case key, which the earliest entry keeps.
        if (const QString lower = entry.id.toLower(); !keys.byIdLower.contains(lower))
            keys.byIdLower.insert(lower, index);
        if (!entry.startupWMClass.isEmpty() && !keys.byStartupClass.contains(entry.startupWMClass))
            keys.byStartupClass.insert(entry.startupWMClass, index);
    }
}

DesktopEntryIndex DesktopEntryIndex::scan(const QStringList &folders)
{
    QList<DesktopEntry> entries;
    for (const QString &folder : folders) {
        for (const DesktopEntry::Found &found : DesktopEntry::list(folder)) {
            if (auto entry = DesktopEntry::read(found.path, found.id))
                entries.append(*entry);
        }
    }
    return DesktopEntryIndex(entries);
}

void DesktopEntryIndex::resolveExecutables() const
{
    if (m_executablesResolved)
        return;
    // One pass fills the maps of both groups, so a single flag covers them.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const DesktopEntry &entry = m_entries.at(i);
        const QString program = DesktopEntry::resolveExecutable(entry.exec);
        QHash<QString, qsizetype> &byExecutable = m_keys[entry.isShown() ? 0 : 1].byExecutable;
        if (!program.isEmpty() && !byExecutable.contains(program))
            byExecutable.insert(program, i);
    }
    m_executablesResolved = true;
}

const DesktopEntry *DesktopEntryIndex::matchEntry(const Keys &keys, const WindowFacts &facts) const
{
    auto at = [this](qsizetype index) { return &m_entries.at(index); };
    if (!facts.gtkApplicationId.isEmpty()) {
        if (auto it = keys.byId.constFind(facts.gtkApplicationId); it != keys.byId.cend())
            return at(*it);
    }
    // The class is tried before the instance, but an instance that equals a StartupWMClass still
    // beats a class that equals an entry id.
    for (const QString &name : {facts.wmClass, facts.wmInstance}) {
        if (name.isEmpty())
            continue;
        if (auto it = keys.byStartupClass.constFind(name); it != keys.byStartupClass.cend())
            return at(*it);
    }
    for (const QString &name : {facts.wmClass, facts.wmInstance}) {
        if (name.isEmpty())
            continue;
        if (auto it = keys.byIdLower.constFind(name.toLower()); it != keys.byIdLower.cend())
            return at(*it);
    }
    if (!facts.executable.isEmpty()) {
        // keys refers into m_keys, so the map filled here is the one searched next.
        resolveExecutables();
        if (auto it = keys.byExecutable.constFind(facts.executable); it != keys.byExecutable.cend())
            return at(*it);
    }
    return nullptr;
}

ApplicationIdentity DesktopEntryIndex::identify(const WindowFacts &facts) const
{
    // The first group is tried by every key before the second, so its executable match beats an
    // exact id match in the second.
    for (const Keys &keys : m_keys) {
        if (const DesktopEntry *entry = matchEntry(keys, facts))
            return {entry->id, displayName(*entry)};
    }
    // Without a WM_CLASS class both fields are empty.
    return {facts.wmClass, facts.wmClass};
}

} // namespace stillwick
