#pragma once

#include "platform/SecretStore.h"

#include <QString>

namespace stillwick {

// One secret item of the user's keyring, addressed by service and account. The value is the
// text as stored; calls are asynchronous and never block.
class KeychainStore {
public:
    // The planner refresh token's item, and the self-check's own.
    static constexpr const char *verdaleService = "app.stillwick.Stillwick.verdale";
    static constexpr const char *selfCheckService = "app.stillwick.Stillwick.selfcheck";
    static constexpr const char *refreshTokenAccount = "refreshToken";

    KeychainStore(SecretStore &store, QString service, QString account)
        : m_store(&store), m_service(std::move(service)), m_account(std::move(account))
    {
    }

    QString service() const { return m_service; }
    QString account() const { return m_account; }
    void setAccount(const QString &account) { m_account = account; }

    QCoro::Task<SecretStore::Result> read() const { return m_store->read(m_service, m_account); }
    QCoro::Task<SecretStore::Result> write(const QString &value) const
    {
        return m_store->write(m_service, m_account, value);
    }
    QCoro::Task<SecretStore::Result> remove() const { return m_store->remove(m_service, m_account); }

private:
    SecretStore *m_store;
    QString m_service;
    QString m_account;
};

} // namespace stillwick
