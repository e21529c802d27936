// The real keyring through the Secret Service. Started by the wrappers in tests/support:
// "Keyring.*" inside a private session bus with an unlocked gnome-keyring, "NoDefaultKeyring.*"
// with a gnome-keyring that has no keyring at all (none was ever created), "NoSecretService.*"
// on a private bus where nothing provides it.
#include "AwaitTask.h"
#include "planner/KeychainStore.h"
#include "planner/VerdaleAuth.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/RecordingUrlOpener.h"
#include "platform/linux/KeyringSecretStore.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// A service name of its own, so the test's writes and removals stay away from items filed under
// other names.
const QString service = QStringLiteral("app.stillwick.Stillwick.keyring-test");

} // namespace

// The steps build on each other: the first read needs a keyring without this item, and the last
// removals leave it that way again.
TEST(Keyring, WritesReadsReplacesAndDeletesARealItem)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    KeyringSecretStore keyring;
    const KeychainStore item(keyring, service, QStringLiteral("refreshToken"));
    // Same account name under another service. Its read further down must still find nothing once
    // the first item is written, which shows that the service is part of the lookup.
    const KeychainStore other(keyring, service + QStringLiteral(".other"), QStringLiteral("refreshToken"));

    EXPECT_EQ(test::await(item.read()).status, SecretStore::Status::notFound);
    // Nine characters but twelve bytes in UTF-8, so a mix-up of lengths or encodings would change
    // the text that comes back.
    const QString text = QStringLiteral("t\u00f6ken-\u2713-1");
    ASSERT_EQ(test::await(item.write(text)).status, SecretStore::Status::ok);
    const SecretStore::Result read = test::await(item.read());
    EXPECT_EQ(read.status, SecretStore::Status::ok) << qPrintable(read.error);
    EXPECT_EQ(read.value, text);
    EXPECT_EQ(test::await(other.read()).status, SecretStore::Status::notFound);

    // Writing again must replace the value, and the read after it must not return the first one.
    ASSERT_EQ(test::await(item.write(QStringLiteral("second"))).status, SecretStore::Status::ok);
    EXPECT_EQ(test::await(item.read()).value, QStringLiteral("second"));

    EXPECT_EQ(test::await(item.remove()).status, SecretStore::Status::ok);
    EXPECT_EQ(test::await(item.read()).status, SecretStore::Status::notFound);
    EXPECT_EQ(test::await(item.remove()).status, SecretStore::Status::ok); // nothing there is fine
}

TEST(NoSecretService, EveryCallSaysSoAndTheAccountExplainsIt)
{
    KeyringSecretStore keyring;
    const KeychainStore item(keyring, service, QStringLiteral("refreshToken"));
    const SecretStore::Result write = test::await(item.write(QStringLiteral("token")));
    EXPECT_EQ(write.status, SecretStore::Status::noService) << qPrintable(write.error);
    EXPECT_EQ(test::await(item.read()).status, SecretStore::Status::noService);

    // Keeps the settings in a directory of their own. It is declared before the objects that use
    // it and so is removed after them.
    QTemporaryDir dir;
    FakeClock clock;
    RecordingUrlOpener opener;
    QNetworkAccessManager network;
    const auto defaults = std::make_shared<Defaults>(dir.path(), QStringLiteral("test"));
    defaults->set(QString::fromLatin1(VerdaleAuth::uidKey), QStringLiteral("uid-ada")); // signed in before
    VerdaleAuth auth(VerdaleConfig(QStringLiteral("https://p.example/api"), QStringLiteral("k")), network,
                     item, defaults, clock, opener);
    // The checks below look at the state prepare() leaves behind, so it has to finish first. The
    // stored uid alone must not count as being signed in when the token cannot be read.
    test::await(auth.prepare());
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_EQ(
        auth.keyringProblem(),
        QStringLiteral("No keyring is available (no Secret Service), so your Verdale sign-in is kept only "
                       "until Stillwick quits."));
}

TEST(NoDefaultKeyring, AWriteSaysTheServiceHasNoDefaultKeyring)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    KeyringSecretStore keyring;
    const KeychainStore item(keyring, service, QStringLiteral("refreshToken"));
    // Reading with no keyring present is an ordinary "not found"; only the write, which needs a
    // place to store the item, reports noKeyring. That status differs from noService, where
    // nothing answers at all.
    EXPECT_EQ(test::await(item.read()).status, SecretStore::Status::notFound);
    const SecretStore::Result write = test::await(item.write(QStringLiteral("token")));
    EXPECT_EQ(write.status, SecretStore::Status::noKeyring) << qPrintable(write.error);
    EXPECT_FALSE(write.error.isEmpty());
}
