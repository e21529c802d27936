/*
 * Copies the archive in and out under one mutex, so a caller gets its own value and no reference
 * into the store.
 */
#include "InMemorySessionStore.h"

#include <QMutexLocker>

namespace stillwick {

InMemorySessionStore::InMemorySessionStore(SessionArchive archive) : m_archive(std::move(archive)) {}

Result<SessionArchive> InMemorySessionStore::load()
{
    QMutexLocker locker(&m_lock);
    return m_archive;
}

Result<void> InMemorySessionStore::save(const SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    m_archive = archive;
    return {};
}

Result<QString> InMemorySessionStore::saveAside(const SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    m_aside = archive;
    // No file is written, so there is no location to give back.
    return QString();
}

SessionArchive InMemorySessionStore::keptAside() const
{
    QMutexLocker locker(&m_lock);
    return m_aside;
}

} // namespace stillwick
