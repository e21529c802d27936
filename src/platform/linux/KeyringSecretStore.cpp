#include "KeyringSecretStore.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace stillwick {
namespace {

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    // QtKeychain reports a missing org.freedesktop.secrets as OtherError.
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
        return SecretStore::Status::noService;
    default:
        return SecretStore::Status::failed;
    }
}

template <typename Job> QCoro::Task<SecretStore::Result> run(Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    SecretStore::Result result;
    result.status = statusOf(job->error());
    if (result.status != SecretStore::Status::ok)
        result.error = job->errorString();
    if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>) {
        if (result.status == SecretStore::Status::ok)
            result.value = job->textData();
    }
    job->deleteLater();
    co_return result;
}

} // namespace

QCoro::Task<SecretStore::Result> KeyringSecretStore::read(QString service, QString account)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    co_return co_await run(job);
}

QCoro::Task<SecretStore::Result> KeyringSecretStore::write(QString service, QString account, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(value);
    co_return co_await run(job);
}

QCoro::Task<SecretStore::Result> KeyringSecretStore::remove(QString service, QString account)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    SecretStore::Result result = co_await run(job);
    // Removing what is not there is not a failure.
    if (result.status == Status::notFound)
        result = Result{Status::ok, std::nullopt, {}};
    co_return result;
}

} // namespace stillwick
