#pragma once

#include "platform/Coroutines.h"
#include "platform/SecretStore.h"

#include <QList>
#include <QMap>
#include <QPair>

namespace stillwick {

// In-memory secret store for tests and the self-check. Can play a session without a secret
// service, and can hold reads back until released, to stand for a slow keyring.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<Result> read(QString service, QString account) override;
    QCoro::Task<Result> write(QString service, QString account, QString value) override;
    QCoro::Task<Result> remove(QString service, QString account) override;

    void setAvailable(bool available) { m_available = available; }
    // Without a default keyring the service answers, but writes have nowhere to go.
    void setHasDefaultKeyring(bool has) { m_hasDefaultKeyring = has; }
    // While held, reads wait until releaseReads(); the value is taken at release time.
    void setHoldReads(bool hold) { m_holdReads = hold; }
    void releaseReads();
    int heldReadCount() const;

    std::optional<QString> stored(const QString &service, const QString &account) const;
    int readCount() const { return m_readCount; }
    int writeCount() const { return m_writeCount; }

private:
    QMap<QPair<QString, QString>, QString> m_items;
    bool m_available = true;
    bool m_hasDefaultKeyring = true;
    bool m_holdReads = false;
    int m_readCount = 0;
    int m_writeCount = 0;
    Completion m_release; // what held reads wait for
};

} // namespace stillwick
