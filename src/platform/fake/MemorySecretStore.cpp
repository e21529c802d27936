/*
 * Keeps secrets in a map keyed by service and account, and answers with the status and error text
 * of a keyring service. Each request looks at availability before the map; a held read first waits
 * on m_release.
 */
#include "MemorySecretStore.h"

namespace stillwick {

namespace {
const char *noServiceText = "The name org.freedesktop.secrets was not provided by any .service files";
// The curly quotes are outside Latin-1, so this text needs fromUtf8().
const char *noKeyringText =
    "Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d";
} // namespace

void MemorySecretStore::releaseReads()
{
    // A new Completion takes its place before the old one completes, so a read started by a
    // resumed waiter is held afresh while m_holdReads is still set.
    std::exchange(m_release, Completion()).complete(Wake::now);
}

int MemorySecretStore::heldReadCount() const
{
    return m_release.waiterCount();
}

QCoro::Task<SecretStore::Result> MemorySecretStore::read(QString service, QString account)
{
    ++m_readCount;
    if (m_holdReads)
        co_await m_release.wait();
    // Checked after the wait, so a service switched off while a read is held makes that read end
    // in noService.
    if (!m_available)
        co_return Result{Status::noService, std::nullopt, QString::fromLatin1(noServiceText)};
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        co_return Result{Status::notFound, std::nullopt, QStringLiteral("Entry not found")};
    co_return Result{Status::ok, *it, {}};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::write(QString service, QString account, QString value)
{
    ++m_writeCount;
    if (!m_available)
        co_return Result{Status::noService, std::nullopt, QString::fromLatin1(noServiceText)};
    if (!m_hasDefaultKeyring)
        co_return Result{Status::noKeyring, std::nullopt, QString::fromUtf8(noKeyringText)};
    m_items.insert({service, account}, value);
    co_return Result{Status::ok, std::nullopt, {}};
}

QCoro::Task<SecretStore::Result> MemorySecretStore::remove(QString service, QString account)
{
    if (!m_available)
        co_return Result{Status::noService, std::nullopt, QString::fromLatin1(noServiceText)};
    // Removing an entry that does not exist is also reported as ok.
    m_items.remove({service, account});
    co_return Result{Status::ok, std::nullopt, {}};
}

std::optional<QString> MemorySecretStore::stored(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

} // namespace stillwick
