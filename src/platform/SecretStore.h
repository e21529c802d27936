#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

// One small secret per (service, account) in the user's secret store (the desktop keyring).
// Every operation is asynchronous: a keyring may prompt and wait for the user for ever, so
// nothing ever blocks on it.
class SecretStore {
public:
    enum class Status {
        ok,
        notFound,  // read: nothing stored under the key
        noService, // no secret store on this session (no Secret Service on the bus)
        noKeyring, // the Secret Service runs but has no default keyring to keep items in
        failed,    // any other refusal (locked and dismissed, access denied, ...)
    };

    struct Result {
        Status status = Status::failed;
        std::optional<QString> value; // read only: the stored text
        QString error;                // the backend's own words when status is not ok
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<Result> read(QString service, QString account) = 0;
    // Stores the text, replacing any earlier value.
    virtual QCoro::Task<Result> write(QString service, QString account, QString value) = 0;
    // Removing a missing item succeeds.
    virtual QCoro::Task<Result> remove(QString service, QString account) = 0;
};

} // namespace stillwick
