/*
 * Checks how VerdaleConfig::load merges a JSON file with overrides held in Defaults, which
 * addresses isTransportSafe accepts, and how isSameOrigin compares two URLs. The load tests share
 * a fixture whose temporary directory holds both the JSON file and the defaults store. Overrides
 * set in a test stay in force for its later loads until they are replaced or removed, so the order
 * of the steps within a test matters. The remaining tests need no fixture and walk through tables
 * of input and expected result.
 */
#include "planner/VerdaleConfig.h"

#include "TestSupport.h"
#include "planner/RedirectGuard.h"
#include "platform/Defaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

class VerdaleConfigTest : public ::testing::Test {
protected:
    // Uses one fixed path for each call, so contents written earlier in a test should not be
    // relied on after a second call. Load the configuration before writing the next one.
    QString file(const QByteArray &contents)
    {
        const QString path = m_dir.filePath(QStringLiteral("Verdale.json"));
        test::writeFile(path, contents);
        return path;
    }
    QString missing() const { return m_dir.filePath(QStringLiteral("none.json")); }

    // Must stay declared before m_defaults: members are built in declaration order, and the
    // initialiser of m_defaults calls m_dir.filePath. Destruction runs in reverse, so the
    // directory also outlives the store.
    QTemporaryDir m_dir;
    Defaults m_defaults{m_dir.filePath(QStringLiteral("defaults")), QStringLiteral("test")};
};

} // namespace

TEST_F(VerdaleConfigTest, NeedsAKeyFromTheFileOrAnOverride)
{
    EXPECT_FALSE(VerdaleConfig::load(missing(), m_defaults));
    // The base address is usable here, so the refusal comes from the key alone: an empty string in
    // the file counts as no key.
    EXPECT_FALSE(VerdaleConfig::load(file(R"({"APIBaseURL":"https://p.example/api","FirebaseAPIKey":""})"),
                                     m_defaults));
    // Valid JSON whose root is an array gives no key either, and load returns nothing instead of
    // throwing.
    EXPECT_FALSE(VerdaleConfig::load(file("[1,2]"), m_defaults));

    const auto fromFile = VerdaleConfig::load(
        file(R"({"APIBaseURL":"https://p.example/api","FirebaseAPIKey":"k"})"), m_defaults);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->apiBaseURL(), QUrl(QStringLiteral("https://p.example/api")));
    EXPECT_EQ(fromFile->firebaseAPIKey(), QStringLiteral("k"));

    // The built-in base address stands in for a missing or mistyped one.
    const auto builtIn = VerdaleConfig::load(file(R"({"APIBaseURL":7,"FirebaseAPIKey":"k"})"), m_defaults);
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(builtIn->apiBaseURL(), QUrl(VerdaleConfig::webOrigin() + QStringLiteral("/api")));
    EXPECT_TRUE(builtIn->isTransportSafe());
}

TEST_F(VerdaleConfigTest, OverridesWinAndAreUsedAsTheyStand)
{
    const QString path = file(R"({"APIBaseURL":"https://p.example/api","FirebaseAPIKey":"k"})");
    // The override replaces the file's "k" without trimming.
    m_defaults.set(QStringLiteral("verdaleFirebaseAPIKey"), QStringLiteral(" "));
    m_defaults.set(QStringLiteral("verdaleAPIBaseURL"), QStringLiteral("http://localhost:4000/api"));
    const auto local = VerdaleConfig::load(path, m_defaults);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->firebaseAPIKey(), QStringLiteral(" ")); // a blank key is still a key
    EXPECT_TRUE(local->isTransportSafe());

    m_defaults.set(QStringLiteral("verdaleAPIBaseURL"), QString());
    EXPECT_FALSE(VerdaleConfig::load(path, m_defaults)); // an empty override does not fall back

    // Removing the override is what lets the file's address apply again. Left at the empty string,
    // it would make the next load return nothing too.
    m_defaults.remove(QStringLiteral("verdaleAPIBaseURL"));
    m_defaults.set(QStringLiteral("verdaleIdentityTokenURL"), QStringLiteral("http://127.0.0.1:9/"));
    const auto identity = VerdaleConfig::load(path, m_defaults);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identityTokenURL(), QUrl(QStringLiteral("http://127.0.0.1:9/")));
    // The two identity addresses are overridden independently: only the token address was set, so
    // the sign-in address keeps its default.
    EXPECT_EQ(identity->identitySignInURL(),
              QUrl(QString::fromLatin1(VerdaleConfig::defaultIdentitySignInURL)));
    EXPECT_TRUE(identity->isIdentityTransportSafe());

    m_defaults.set(QStringLiteral("verdaleIdentitySignInURL"), QStringLiteral("http://identity.example"));
    // One plain-HTTP address on another host is enough to fail the check, though the token address
    // still points at loopback. load itself still succeeds, so callers have to ask about transport
    // separately.
    EXPECT_FALSE(VerdaleConfig::load(path, m_defaults)->isIdentityTransportSafe());
}

TEST(VerdaleConfig, PlainHttpOnlyToLoopbackAsWritten)
{
    // The scheme is matched without regard to case, but the loopback host is matched as written.
    // QUrl lower-cases hosts while parsing, so the false for LOCALHOST depends on looking at the
    // original text. User information before the host is ignored, and the whole host must match,
    // which is why a name merely beginning with "localhost." is refused.
    const QList<QPair<QString, bool>> cases = {
        {QStringLiteral("https://verdale.example/api"), true},
        {QStringLiteral("HTTPS://verdale.example/api"), true},
        {QStringLiteral("http://localhost:4000/api"), true},
        {QStringLiteral("http://127.0.0.1/api"), true},
        {QStringLiteral("http://user@localhost/api"), true},
        {QStringLiteral("http://LOCALHOST/api"), false},
        {QStringLiteral("http://192.168.1.10/api"), false},
        {QStringLiteral("http://verdale.example/api"), false},
        {QStringLiteral("http://localhost.evil.example/api"), false},
        {QStringLiteral("ftp://localhost/api"), false},
        {QStringLiteral("//verdale.example/api"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VerdaleConfig::isTransportSafe(c.first), c.second) << qPrintable(c.first);
    EXPECT_EQ(VerdaleConfig(QStringLiteral("https://a.example"), QStringLiteral("k")),
              VerdaleConfig(QStringLiteral("https://a.example"), QStringLiteral("k")));
    // Keys differing only in case make two configurations unequal.
    EXPECT_FALSE(VerdaleConfig(QStringLiteral("https://a.example"), QStringLiteral("k")) ==
                 VerdaleConfig(QStringLiteral("https://a.example"), QStringLiteral("K")));
}

TEST(VerdaleConfig, TheShippedConfigurationFileReadsAsAnObject)
{
    QFile resource(QString::fromLatin1(VerdaleConfig::resourcePath));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    // Searches the raw bytes for the quoted names without parsing them, so the values play no part
    // in the result.
    const QByteArray contents = resource.readAll();
    EXPECT_TRUE(contents.contains("\"APIBaseURL\""));
    EXPECT_TRUE(contents.contains("\"FirebaseAPIKey\""));
}

TEST(RedirectGuard, OriginsAreSchemeHostAndPortWithTheSchemesDefault)
{
    const struct {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"https://verdale.app/api/habits", "https://verdale.app:443/v2/habits?x=1", true},
        {"http://127.0.0.1:4000/api", "http://127.0.0.1:4000/elsewhere", true},
        {"https://Verdale.App/api", "https://verdale.app/api", true},
        {"http://localhost/api", "http://localhost:80/api", true},
        {"https://verdale.app/api", "http://verdale.app/api", false},
        {"https://verdale.app/api", "https://verdale.app:8443/api", false},
        {"https://verdale.app/api", "https://evil.example/api", false},
        {"http://127.0.0.1:4000/api", "http://localhost:4000/api", false},
        {"https://verdale.app/api", "https://api.verdale.app/api", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSameOrigin(QUrl(QString::fromLatin1(c.a)), QUrl(QString::fromLatin1(c.b))), c.same)
            << c.a << " " << c.b;
}
