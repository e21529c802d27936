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

} // namespace stillwick
