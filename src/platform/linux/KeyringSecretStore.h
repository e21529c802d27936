#pragma once

#include "platform/SecretStore.h"

namespace stillwick {

// The desktop keyring through the Secret Service (QtKeychain). Never falls back to a plain
// file: without a Secret Service every call answers noService, and a write to a service that
// has no default keyring answers noKeyring.
class KeyringSecretStore final : public SecretStore {
public:
    QCoro::Task<Result> read(QString service, QString account) override;
    QCoro::Task<Result> write(QString service, QString account, QString value) override;
    QCoro::Task<Result> remove(QString service, QString account) override;
};

} // namespace stillwick
