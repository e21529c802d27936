/*
 * Reads, writes and removes secrets through QtKeychain jobs. Each method sets up its job and gives
 * it to run(), which waits for the end, turns the error into a Status and disposes of the job.
 * Where QtKeychain's error is ambiguous, run() has whyRefused() ask the session bus for the real
 * cause.
 */
#include "KeyringSecretStore.h"

#include "DBusReply.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace stillwick {
namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");

// QtKeychain gives one answer for a bus without the Secret Service and for a service that has
// no default keyring (one never created): the bus and the service tell them apart.
QCoro::Task<SecretStore::Status> whyRefused()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return SecretStore::Status::noService;
    // This asks the bus itself, so the keyring service is called only once it is known to be
    // there.
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << secretService;
    const QDBusMessage owned = co_await dbusReply(bus.asyncCall(hasOwner));
    // An error, an empty reply and a plain false all count as no service.
    if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().isEmpty() ||
        !owned.arguments().constFirst().toBool())
        co_return SecretStore::Status::noService;
    QDBusMessage readAlias = QDBusMessage::createMethodCall(
        secretService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusMessage alias = co_await dbusReply(bus.asyncCall(readAlias));
    // The Secret Service answers "/" for an alias that points to no collection, which here means
    // that there is no default keyring.
    if (alias.type() == QDBusMessage::ReplyMessage && !alias.arguments().isEmpty() &&
        qdbus_cast<QDBusObjectPath>(alias.arguments().constFirst()).path() == QStringLiteral("/"))
        co_return SecretStore::Status::noKeyring;
    // Either a default keyring exists or the alias could not be read, so the refusal has some
    // other cause.
    co_return SecretStore::Status::failed;
}

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    // QtKeychain reports a missing org.freedesktop.secrets as OtherError.
    case QKeychain::NoBackendAvailable:
    // Only a first reading, as OtherError covers more than a missing service; run() replaces it
    // with the answer of whyRefused().
    case QKeychain::OtherError:
        return SecretStore::Status::noService;
    default:
        return SecretStore::Status::failed;
    }
}

// Takes over the job, which must be fully set up but not started.
template <typename Job> QCoro::Task<SecretStore::Result> run(Job *job)
{
    // The error and the text are read after the job has finished, so it must not delete itself
    // then.
    job->setAutoDelete(false);
    // Without a usable keyring the job is to fail rather than keep the secret in unencrypted
    // settings.
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    SecretStore::Result result;
    result.status = statusOf(job->error());
    if (result.status != SecretStore::Status::ok)
        result.error = job->errorString();
    // Only the read job has text to return; the compile-time test keeps textData() out of the
    // write and delete versions, which would not compile with it.
    if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>) {
        if (result.status == SecretStore::Status::ok)
            result.value = job->textData();
    }
    // The coroutine can resume from within the job's own finished signal, where deleting it at
    // once would destroy the sender in mid-emission.
    job->deleteLater();
    // Only the status is refined; the error text stays QtKeychain's.
    if (result.status == SecretStore::Status::noService)
        result.status = co_await whyRefused();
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
