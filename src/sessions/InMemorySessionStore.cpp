#include "InMemorySessionStore.h"

#include <QMutexLocker>

namespace stillwick {

InMemorySessionStore::InMemorySessionStore(SessionArchive archive) : m_archive(std::move(archive)) {}

std::optional<StoreError> InMemorySessionStore::load(SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    archive = m_archive;
    return std::nullopt;
}

std::optional<StoreError> InMemorySessionStore::save(const SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    m_archive = archive;
    return std::nullopt;
}

} // namespace stillwick
