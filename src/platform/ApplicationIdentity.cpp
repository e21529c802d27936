#include "ApplicationIdentity.h"

namespace stillwick {
namespace {

QString displayName(const DesktopEntry &entry)
{
    if (!entry.localizedName.isEmpty())
        return entry.localizedName;
    if (!entry.name.isEmpty())
        return entry.name;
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
        if (const QString lower = entry.id.toLower(); !m_byIdLower.contains(lower))
            m_byIdLower.insert(lower, index);
        if (!entry.startupWMClass.isEmpty() && !m_byStartupClass.contains(entry.startupWMClass))
            m_byStartupClass.insert(entry.startupWMClass, index);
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

const DesktopEntry *DesktopEntryIndex::matchEntry(const WindowFacts &facts) const
{
    auto at = [this](qsizetype index) { return &m_entries.at(index); };
    if (!facts.gtkApplicationId.isEmpty()) {
        if (auto it = m_byId.constFind(facts.gtkApplicationId); it != m_byId.cend())
            return at(*it);
    }
    for (const QString &name : {facts.wmClass, facts.wmInstance}) {
        if (name.isEmpty())
            continue;
        if (auto it = m_byStartupClass.constFind(name); it != m_byStartupClass.cend())
            return at(*it);
    }
    for (const QString &name : {facts.wmClass, facts.wmInstance}) {
        if (name.isEmpty())
            continue;
        if (auto it = m_byIdLower.constFind(name.toLower()); it != m_byIdLower.cend())
            return at(*it);
    }
    if (!facts.executable.isEmpty()) {
        if (!m_executablesResolved) {
            for (qsizetype i = 0; i < m_entries.size(); ++i) {
                const QString program = DesktopEntry::resolveExecutable(m_entries.at(i).exec);
                if (!program.isEmpty() && !m_byExecutable.contains(program))
                    m_byExecutable.insert(program, i);
            }
            m_executablesResolved = true;
        }
        if (auto it = m_byExecutable.constFind(facts.executable); it != m_byExecutable.cend())
            return at(*it);
    }
    return nullptr;
}

ApplicationIdentity DesktopEntryIndex::identify(const WindowFacts &facts) const
{
    if (const DesktopEntry *entry = matchEntry(facts))
        return {entry->id, displayName(*entry)};
    return {facts.wmClass, facts.wmClass};
}

} // namespace stillwick
