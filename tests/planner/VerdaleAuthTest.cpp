// What the account service decides without reaching the network.
#include "planner/VerdaleAuth.h"

#include "AwaitTask.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemorySecretStore.h"
#include "platform/fake/RecordingUrlOpener.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Each test gets its own in-memory secret store, fake clock, recording URL opener and temporary
// preferences folder, so nothing carries over from one test to the next. The service objects are
// locals of the test bodies and are therefore destroyed before the members they were built on.
class VerdaleAuthTest : public ::testing::Test {
protected:
    // May be called several times in one test. Every instance works on the same preferences,
    // secrets and clock, so a later one starts from what an earlier one left, as after a restart.
    // Passing std::nullopt gives a service without a configuration.
    std::unique_ptr<VerdaleAuth> makeAuth(std::optional<VerdaleConfig> config)
    {
        return std::make_unique<VerdaleAuth>(
            std::move(config), m_network,
            KeychainStore(m_secrets, QStringLiteral("svc"), QStringLiteral("refreshToken")), m_defaults,
            m_clock, m_opener);
    }

    // Has to stay above m_defaults, whose initializer reads the path; members are initialized in
    // the order they are declared.
    QTemporaryDir m_dir;
    std::shared_ptr<Defaults> m_defaults = std::make_shared<Defaults>(m_dir.path(), QStringLiteral("test"));
    FakeClock m_clock;
    MemorySecretStore m_secrets;
    RecordingUrlOpener m_opener;
    QNetworkAccessManager m_network;
};

} // namespace

TEST(VerdaleAuthErrors, ReadableProviderMessages)
{
    // The match is case-sensitive, so "invalid_password" counts as unknown. Leading blanks are
    // skipped and text after a known code is dropped, as the TOO_MANY_ATTEMPTS_TRY_LATER row
    // shows. An unknown code is quoted whole behind "Sign-in failed: ", including any explanation
    // that follows it. A missing account and a wrong password share one message, so the text does
    // not tell which of the two was wrong.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"),
         QStringLiteral("That email and password don't match a Verdale account.")},
        {QStringLiteral("EMAIL_NOT_FOUND"),
         QStringLiteral("That email and password don't match a Verdale account.")},
        {QStringLiteral("INVALID_PASSWORD"),
         QStringLiteral("That email and password don't match a Verdale account.")},
        {QStringLiteral("USER_DISABLED"), QStringLiteral("That Verdale account is disabled.")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER : more"),
         QStringLiteral("Too many attempts. Try again in a few minutes.")},
        {QStringLiteral("  MISSING_PASSWORD"), QStringLiteral("Enter both your email and password.")},
        {QStringLiteral("MISSING_EMAIL"), QStringLiteral("Enter both your email and password.")},
        {QStringLiteral("invalid_password"), QStringLiteral("Sign-in failed: invalid_password")},
        {QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"),
         QStringLiteral("Sign-in failed: WEAK_PASSWORD : Password should be at least 6 characters")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VerdaleAuth::readableFirebaseError(c.first), c.second) << qPrintable(c.first);
}

TEST(VerdaleAuthErrors, MessagesAndEquality)
{
    using E = VerdaleAuth::AuthError;
    // Equality covers the kind and what it carries: two server errors are equal only with the same
    // status, two badCredentials errors only with the same text. Other tests depend on this when
    // they compare a caught error with an expected one.
    EXPECT_EQ(E::server(401), E::server(401));
    EXPECT_FALSE(E::server(401) == E::server(400));
    EXPECT_FALSE(E::badCredentials(QStringLiteral("a")) == E::badCredentials(QStringLiteral("b")));
    EXPECT_EQ(E::server(503).message(), QStringLiteral("Verdale replied with 503."));
    EXPECT_EQ(E::notConfigured().message(), QStringLiteral("Verdale isn't configured in this build."));
    EXPECT_EQ(E::offline().message(), QStringLiteral("No connection to Verdale."));
    EXPECT_EQ(E::signedOut().message(), QStringLiteral("Sign in to Verdale first."));
    EXPECT_EQ(E::badCredentials(QStringLiteral("x")).message(), QStringLiteral("x"));
}

TEST_F(VerdaleAuthTest, SignInPageAddressAndItsOrigin)
{
    // No configuration is needed here, because the page address falls back on the static web
    // origin.
    auto auth = makeAuth(std::nullopt);
    EXPECT_EQ(auth->desktopAuthURL(), QUrl(VerdaleConfig::webOrigin() + QStringLiteral("/desktop-auth")));
    EXPECT_EQ(auth->desktopAuthOrigin(), VerdaleConfig::webOrigin());

    // A port is dropped only when it is the default of its own scheme: 443 goes from https and 80
    // from http, but https with port 80 keeps it. An address that cannot be parsed gives the
    // built-in origin.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("https://p.example:443/desktop-auth"), QStringLiteral("https://p.example")},
        {QStringLiteral("https://p.example:8443/desktop-auth"), QStringLiteral("https://p.example:8443")},
        {QStringLiteral("http://localhost:80/x"), QStringLiteral("http://localhost")},
        {QStringLiteral("http://localhost:8080/x"), QStringLiteral("http://localhost:8080")},
        {QStringLiteral("https://p.example:80/x"), QStringLiteral("https://p.example:80")},
        {QStringLiteral("::not a url"), VerdaleConfig::webOrigin()},
        {QStringLiteral("http://p.example/x"),
         VerdaleConfig::webOrigin()}, // plain HTTP to another host is ignored
    };
    for (const auto &c : cases) {
        // The same service object sees every new value, so the override has to be read from the
        // preferences on each call and not cached at construction.
        m_defaults->set(QStringLiteral("verdaleDesktopAuthURL"), c.first);
        EXPECT_EQ(auth->desktopAuthOrigin(), c.second) << qPrintable(c.first);
    }
}

TEST_F(VerdaleAuthTest, StatesAre128RandomBitsInLowerCaseHex)
{
    const QString a = VerdaleAuth::makeState();
    const QString b = VerdaleAuth::makeState();
    // 32 hex digits of 4 bits each make the 128 bits. The anchors also rule out upper case,
    // separators and a shorter or longer string.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a).hasMatch()) << qPrintable(a);
    EXPECT_NE(a, b);
}

TEST_F(VerdaleAuthTest, WithoutConfigurationNothingIsSentAndNothingChanges)
{
    auto auth = makeAuth(std::nullopt);
    // The error is expected to come out of the await. A task that finishes normally reaches
    // ADD_FAILURE, and an exception of another type is not caught here, so the test framework
    // reports it as a failure.
    auto expectNotConfigured = [](QCoro::Task<void> task) {
        try {
            test::await(std::move(task));
            ADD_FAILURE() << "expected notConfigured";
        } catch (const VerdaleAuth::AuthError &error) {
            EXPECT_EQ(error, VerdaleAuth::AuthError::notConfigured());
        }
    };
    expectNotConfigured(auth->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    expectNotConfigured(auth->signInWithGoogle());
    // A refused attempt must not leave the service marked as busy, and the Google path must fail
    // before it opens a browser page.
    EXPECT_FALSE(auth->isSigningIn());
    EXPECT_TRUE(m_opener.opened.isEmpty());
}

TEST_F(VerdaleAuthTest, PrepareReadsTheKeyringOnceAndRecordsTheFirstConnection)
{
    // Sets up what an earlier sign-in leaves behind: the token in the secret store and the email
    // in the preferences.
    m_secrets.write(QStringLiteral("svc"), QStringLiteral("refreshToken"), QStringLiteral("stored-token"));
    m_defaults->set(QStringLiteral("verdaleEmail"), QStringLiteral("ada@example.com"));
    auto auth = makeAuth(VerdaleConfig(QStringLiteral("https://p.example/api"), QStringLiteral("k")));
    EXPECT_EQ(auth->email(), QStringLiteral("ada@example.com")); // shown before the keyring answers
    EXPECT_FALSE(auth->isSignedIn());

    test::await(auth->prepare());
    EXPECT_TRUE(auth->isSignedIn());
    // No connection time was stored beforehand, so prepare() takes the current time of the clock.
    EXPECT_EQ(auth->connectedSince(), m_clock.now());
    m_clock.advance(60);
    test::await(auth->prepare());
    // The second prepare() came 60 seconds later and still caused no further read, so one instance
    // asks the keyring once.
    EXPECT_EQ(m_secrets.readCount(), 1);

    auth->signOut();
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(auth->connectedSince());
    EXPECT_FALSE(m_secrets.stored(QStringLiteral("svc"), QStringLiteral("refreshToken")));
    // After signing out, prepare() must neither go back to the keyring nor bring the account back.
    // The count is still 1, which also shows that looking with stored() is not counted as a read.
    test::await(auth->prepare());
    EXPECT_EQ(m_secrets.readCount(), 1);
    EXPECT_FALSE(auth->isSignedIn());
}

TEST_F(VerdaleAuthTest, WithNoAccountOnRecordTheKeyringIsNotAsked)
{
    // A token without the account a sign-in records beside it (preferences reset, say).
    m_secrets.write(QStringLiteral("svc"), QStringLiteral("refreshToken"), QStringLiteral("stored-token"));
    auto auth = makeAuth(VerdaleConfig(QStringLiteral("https://p.example/api"), QStringLiteral("k")));
    test::await(auth->prepare());
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(auth->connectedSince());
    EXPECT_EQ(m_secrets.readCount(), 0);

    // Each of the keys a sign-in leaves is enough to look.
    for (const char *key : {VerdaleAuth::uidKey, VerdaleAuth::emailKey, VerdaleAuth::connectedAtKey}) {
        m_defaults->set(QString::fromLatin1(key), QStringLiteral("2026-03-02T09:00:00.000Z"));
        // A new instance is needed in each round, since one that has already run prepare() may not
        // look again.
        auto restarted =
            makeAuth(VerdaleConfig(QStringLiteral("https://p.example/api"), QStringLiteral("k")));
        test::await(restarted->prepare());
        EXPECT_TRUE(restarted->isSignedIn()) << key;
        m_defaults->remove(QString::fromLatin1(key));
    }
}

TEST_F(VerdaleAuthTest, WithoutASecretServiceTheProblemIsToldAndNothingIsWrittenElsewhere)
{
    m_secrets.setAvailable(false);
    // With an account on record prepare() really goes to the keyring. Without one it would skip
    // the lookup and there would be no problem to report.
    m_defaults->set(QString::fromLatin1(VerdaleAuth::uidKey), QStringLiteral("uid-ada"));
    // Listed after the uid is set, so a file created by that write is already part of the
    // comparison.
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    auto auth = makeAuth(VerdaleConfig(QStringLiteral("https://p.example/api"), QStringLiteral("k")));
    test::await(auth->prepare());
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_TRUE(auth->keyringProblem().contains(QStringLiteral("No keyring is available")))
        << qPrintable(auth->keyringProblem());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), filesBefore);
}
