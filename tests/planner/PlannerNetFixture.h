#pragma once

#include "AwaitTask.h"
#include "FakePlannerProcess.h"
#include "LogCapture.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemorySecretStore.h"
#include "platform/fake/RecordingUrlOpener.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace stillwick::test {

// An account service and client wired to a fresh fake planner, with a fake clock, an
// in-memory keyring and a browser played by the test.
class PlannerNetTest : public ::testing::Test {
protected:
    static constexpr const char *service = "app.stillwick.Stillwick.verdale";
    static constexpr const char *account = "refreshToken";

    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        m_defaults = std::make_shared<Defaults>(m_dir.path(), QStringLiteral("test"));
        rebuild();
    }

    VerdaleConfig config() const
    {
        return VerdaleConfig(fake.apiBase(), QString::fromLatin1(FakePlannerProcess::apiKey), fake.origin(),
                             fake.origin());
    }

    // A new account service on the same keyring and defaults, as after a restart.
    void rebuild(std::optional<VerdaleConfig> configuration = std::nullopt)
    {
        client.reset();
        auth.reset();
        auth = std::make_unique<VerdaleAuth>(
            configuration ? configuration : std::optional(config()), network,
            KeychainStore(secrets, QString::fromLatin1(service), QString::fromLatin1(account)), m_defaults,
            clock, opener);
        client = std::make_unique<VerdaleClient>(*auth, network, clock);
    }

    void signIn()
    {
        await(auth->signIn(QString::fromLatin1(FakePlannerProcess::email),
                           QString::fromLatin1(FakePlannerProcess::password)));
        ASSERT_TRUE(auth->isSignedIn());
    }
    void signInAsTheOtherAccount()
    {
        await(auth->signIn(QString::fromLatin1(FakePlannerProcess::otherEmail),
                           QString::fromLatin1(FakePlannerProcess::otherPassword)));
        ASSERT_TRUE(auth->isSignedIn());
    }

    // A sign-in an earlier run left: the token in the keyring, the account in the preferences.
    void leaveSignIn(const QString &token)
    {
        secrets.write(QString::fromLatin1(service), QString::fromLatin1(account), token);
        m_defaults->set(QString::fromLatin1(VerdaleAuth::uidKey), QStringLiteral("uid-ada"));
    }

    std::optional<QString> storedToken() const
    {
        return secrets.stored(QString::fromLatin1(service), QString::fromLatin1(account));
    }
    Defaults &defaults() { return *m_defaults; }

    FakePlannerProcess fake{FakePlannerProcess::twoAccounts()};
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    MemorySecretStore secrets;
    RecordingUrlOpener opener;
    QNetworkAccessManager network;
    std::unique_ptr<VerdaleAuth> auth;
    std::unique_ptr<VerdaleClient> client;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<Defaults> m_defaults;
};

} // namespace stillwick::test
