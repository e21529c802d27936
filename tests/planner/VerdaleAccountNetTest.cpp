// Signing in, tokens and signing out, against the fake identity provider.
#include "PlannerNetFixture.h"

#include <QUrlQuery>

using namespace stillwick;
using namespace stillwick::test;
using AuthError = VerdaleAuth::AuthError;

TEST_F(PlannerNetTest, PasswordSignInStoresTheAccount)
{
    signIn();
    EXPECT_EQ(auth->email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(auth->uid(), QStringLiteral("uid-1"));
    EXPECT_FALSE(auth->isSigningIn());
    EXPECT_TRUE(storedToken());
    EXPECT_EQ(defaults().stringValue(QStringLiteral("verdaleEmail")), QStringLiteral("ada@example.com"));
    EXPECT_EQ(defaults().stringValue(QStringLiteral("verdaleUID")), QStringLiteral("uid-1"));
    // Exact equality works because the fake clock stands still until a test advances it.
    EXPECT_EQ(auth->connectedSince(), clock.now());

    const auto requests = fake.requestsTo(QStringLiteral("/v1/accounts:signInWithPassword"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(QLatin1String("query")).toString(), QStringLiteral("key=fake-api-key"));
    EXPECT_EQ(requests[0]
                  .value(QLatin1String("headers"))
                  .toObject()
                  .value(QLatin1String("content-type"))
                  .toString(),
              QStringLiteral("application/json"));
    // Compared as parsed JSON, so the order of the keys in the body does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].value(QLatin1String("body")).toString().toUtf8()).object(),
              (QJsonObject{{QStringLiteral("email"), QStringLiteral("ada@example.com")},
                           {QStringLiteral("password"), QStringLiteral("correct horse")},
                           {QStringLiteral("returnSecureToken"), true}}));

    // The first connection is kept through later sign-ins and restarts.
    const QDateTime first = clock.now();
    // An hour passes before the second sign-in, so a connection date that was wrongly renewed
    // would be 3600 seconds later than the first.
    clock.advance(3600);
    signIn();
    rebuild();
    // The rebuilt service starts with nothing in memory; prepare() is what brings the sign-in back
    // from the keyring and the preferences.
    await(auth->prepare());
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->connectedSince(), first);
}

TEST_F(PlannerNetTest, PasswordSignInFailuresSayWhatWentWrong)
{
    // Besides returning the message, this checks after each failure that the service is neither
    // signed in nor still signing in, so the next attempt starts from a clean state.
    auto failure = [&](const QString &email, const QString &password) {
        const auto error = test::failure<AuthError>(auth->signIn(email, password));
        EXPECT_FALSE(auth->isSigningIn());
        EXPECT_FALSE(auth->isSignedIn());
        return error ? error->message() : QStringLiteral("(no error)");
    };
    const QString email = QStringLiteral("ada@example.com");
    EXPECT_EQ(failure(email, QStringLiteral("wrong")),
              QStringLiteral("That email and password don't match a Verdale account."));
    EXPECT_EQ(failure(email, QString()), QStringLiteral("Enter both your email and password."));

    // The code before the colon picks the message, and the text after it is dropped.
    fake.respond(QStringLiteral("/v1/accounts:signInWithPassword"), 400,
                 QJsonObject{{QStringLiteral("error"),
                              QJsonObject{{QStringLiteral("message"),
                                           QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER : more")}}}});
    EXPECT_EQ(failure(email, QStringLiteral("correct horse")),
              QStringLiteral("Too many attempts. Try again in a few minutes."));
    // A message the service has no wording for is shown as it came, after "Sign-in failed: ".
    fake.respond(QStringLiteral("/v1/accounts:signInWithPassword"), 400,
                 QJsonObject{{QStringLiteral("error"),
                              QJsonObject{{QStringLiteral("message"), QStringLiteral("ODD thing")}}}});
    EXPECT_EQ(failure(email, QStringLiteral("correct horse")), QStringLiteral("Sign-in failed: ODD thing"));
    // This body is not JSON and so holds no message to quote, which leaves the bare "Sign-in
    // failed".
    fake.respondRaw(QStringLiteral("/v1/accounts:signInWithPassword"), 503,
                    QStringLiteral("<html>down</html>"));
    EXPECT_EQ(failure(email, QStringLiteral("correct horse")), QStringLiteral("Sign-in failed"));
    // Status 200 is not enough: a reply with an id token but none of the other account fields
    // counts as a failure too.
    fake.respond(QStringLiteral("/v1/accounts:signInWithPassword"), 200,
                 QJsonObject{{QStringLiteral("idToken"), QStringLiteral("x")}});
    EXPECT_EQ(failure(email, QStringLiteral("correct horse")), QStringLiteral("Sign-in failed"));
    // Here no HTTP reply arrives at all, which is reported as a lost connection and not as a
    // failed sign-in.
    fake.fail(QStringLiteral("/v1/accounts:signInWithPassword"), QStringLiteral("drop"), -1);
    EXPECT_EQ(failure(email, QStringLiteral("correct horse")), QStringLiteral("No connection to Verdale."));
}

TEST_F(PlannerNetTest, ConcurrentCallersShareOneRefresh)
{
    signIn();
    clock.advance(3600 - 300); // exactly 300 s left: due
    fake.clearRequests();
    // The delay keeps the first refresh under way while the second caller asks for a token.
    fake.fail(QStringLiteral("/v1/token"), QStringLiteral("slow"), 1,
              QJsonObject{{QStringLiteral("delayMs"), 200}});
    // Both calls start before either can finish, and both find the token due. The second must join
    // the refresh already running, which is why a single request is counted and both get the same
    // token.
    const auto first = test::start(auth->validToken());
    const auto second = test::start(auth->validToken());
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    ASSERT_FALSE(first->error);
    ASSERT_FALSE(second->error);
    EXPECT_EQ(first->value, second->value);
    EXPECT_EQ(fake.requestsTo(QStringLiteral("/v1/token")).size(), 1);
}

TEST_F(PlannerNetTest, TokensAreRefreshedOnlyWithin300SecondsOfExpiry)
{
    signIn();
    fake.clearRequests();
    // Leaves 301 seconds of the token's 3600, one more than the margin, so the stored token is
    // returned without a request. The next second brings it to 300, which already counts as due.
    clock.advance(3600 - 301);
    const QString early = await(auth->validToken());
    EXPECT_EQ(fake.requestsTo(QStringLiteral("/v1/token")).size(), 0);
    clock.advance(1);
    const QString renewed = await(auth->validToken());
    EXPECT_NE(renewed, early);
    ASSERT_EQ(fake.requestsTo(QStringLiteral("/v1/token")).size(), 1);

    // A reply without "expires_in" lasts an hour; "1800" lasts half of one.
    fake.respond(QStringLiteral("/v1/token"), 200,
                 QJsonObject{{QStringLiteral("id_token"), QStringLiteral("id-short")},
                             {QStringLiteral("expires_in"), QStringLiteral("1800")}});
    // refresh() asks the server whatever time is left, so the scripted reply is used even though
    // the current token is new.
    EXPECT_EQ(await(auth->refresh()), QStringLiteral("id-short"));
    // 1499 of the 1800 seconds pass, which leaves 301. A lifetime taken as an hour would pass here
    // as well; the next second tells them apart, since only an 1800-second token is then due.
    clock.advance(1800 - 301);
    EXPECT_EQ(await(auth->validToken()), QStringLiteral("id-short"));
    fake.respond(QStringLiteral("/v1/token"), 200,
                 QJsonObject{{QStringLiteral("id_token"), QStringLiteral("id-long")}});
    clock.advance(1);
    EXPECT_EQ(await(auth->validToken()), QStringLiteral("id-long"));
    // 3299 seconds later the token is still in use, so without "expires_in" it had at least 3600
    // seconds to live.
    clock.advance(3600 - 301);
    EXPECT_EQ(await(auth->validToken()), QStringLiteral("id-long"));
}

TEST_F(PlannerNetTest, ARefreshKeepsOrReplacesTheRefreshTokenAndTheUserId)
{
    signIn();
    const auto original = storedToken();
    // There is no refresh token in this reply and the user id is empty. An empty id counts as a
    // missing one, so the stored values stay.
    fake.respond(QStringLiteral("/v1/token"), 200,
                 QJsonObject{{QStringLiteral("id_token"), QStringLiteral("a")},
                             {QStringLiteral("user_id"), QString()}});
    await(auth->refresh());
    EXPECT_EQ(storedToken(), original);
    EXPECT_EQ(auth->uid(), QStringLiteral("uid-1"));
    EXPECT_EQ(defaults().stringValue(QStringLiteral("verdaleUID")), QStringLiteral("uid-1"));

    // This reply carries both values, and both replace the old ones without ending the sign-in.
    fake.respond(QStringLiteral("/v1/token"), 200,
                 QJsonObject{{QStringLiteral("id_token"), QStringLiteral("b")},
                             {QStringLiteral("refresh_token"), QStringLiteral("new-refresh")},
                             {QStringLiteral("user_id"), QStringLiteral("uid-9")}});
    await(auth->refresh());
    EXPECT_EQ(storedToken(), QStringLiteral("new-refresh"));
    EXPECT_EQ(auth->uid(), QStringLiteral("uid-9"));
    EXPECT_TRUE(auth->isSignedIn());
}

TEST_F(PlannerNetTest, ARejectedRefreshSignsOutButAServerErrorChangesNothing)
{
    signIn();
    // A 500 says nothing about the token, so the sign-in and the stored token survive and a later
    // refresh can still succeed.
    fake.fail(QStringLiteral("/v1/token"), QStringLiteral("500"));
    EXPECT_EQ(test::failure<AuthError>(auth->refresh()), AuthError::server(500));
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_TRUE(storedToken());

    // From here the fake refuses the token itself. That is final: the service signs out and clears
    // the keyring, the account in memory and its preferences.
    fake.control("POST", QStringLiteral("revoke-refresh-tokens"));
    EXPECT_EQ(test::failure<AuthError>(auth->refresh()), AuthError::signedOut());
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(auth->email());
    EXPECT_FALSE(auth->uid());
    for (const char *key : {"verdaleEmail", "verdaleUID", "verdaleConnectedAt"})
        EXPECT_FALSE(defaults().contains(QString::fromLatin1(key))) << key;
}

TEST_F(PlannerNetTest, ARefreshStillInFlightAtSignOutDoesNotSignBackIn)
{
    signIn();
    fake.fail(QStringLiteral("/v1/token"), QStringLiteral("slow"), 1,
              QJsonObject{{QStringLiteral("delayMs"), 300}});
    // The late reply is a success with a new refresh token. Treated as usual, it would be written
    // to the keyring and undo the sign-out.
    fake.respond(QStringLiteral("/v1/token"), 200,
                 QJsonObject{{QStringLiteral("id_token"), QStringLiteral("late")},
                             {QStringLiteral("refresh_token"), QStringLiteral("late-refresh")}});
    const auto token = test::start(auth->refresh());
    // Waits until the fake has the request, so the sign-out falls between request and reply and
    // not before anything was sent.
    ASSERT_TRUE(waitUntil([&] { return !fake.requestsTo(QStringLiteral("/v1/token")).isEmpty(); }));
    auth->signOut();
    ASSERT_TRUE(waitUntil([&] { return token->done; }));
    // The refresh ends without a value although the server answered it with a token.
    EXPECT_FALSE(token->value);
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(storedToken());
    EXPECT_EQ(test::failure<VerdaleClient::ClientError>(
                  client->send(QStringLiteral("/habits"), QStringLiteral("GET"))),
              VerdaleClient::ClientError(VerdaleClient::ClientError::Kind::signedOut));
}

TEST_F(PlannerNetTest, TheRefreshTokenIsFormEncoded)
{
    // These characters have a meaning in a form body: a bare "+" would be read as a space, "&"
    // would start a new field and "%" an escape, so the token has to be percent-encoded to arrive
    // unchanged.
    leaveSignIn(QStringLiteral("a+b/c=d&e f"));
    await(auth->prepare());
    EXPECT_TRUE(test::failure<AuthError>(auth->refresh())); // the fake does not know this token
    const auto requests = fake.requestsTo(QStringLiteral("/v1/token"));
    ASSERT_EQ(requests.size(), 1);
    // The space is sent as %20 and not as "+".
    EXPECT_EQ(requests[0].value(QLatin1String("body")).toString(),
              QStringLiteral("grant_type=refresh_token&refresh_token=a%2Bb%2Fc%3Dd%26e%20f"));
    EXPECT_EQ(requests[0]
                  .value(QLatin1String("headers"))
                  .toObject()
                  .value(QLatin1String("content-type"))
                  .toString(),
              QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(requests[0].value(QLatin1String("query")).toString(), QStringLiteral("key=fake-api-key"));
}

TEST_F(PlannerNetTest, AKeyringReadThatAnswersLateDoesNotUndoASignIn)
{
    leaveSignIn(QStringLiteral("stale-token"));
    // Holds back the keyring's answer, so prepare() is still waiting for the stale token while the
    // password sign-in runs from start to end.
    secrets.setHoldReads(true);
    const auto prepared = test::start(auth->prepare());
    ASSERT_EQ(secrets.heldReadCount(), 1);
    signIn();
    const auto fresh = storedToken();
    secrets.releaseReads();
    ASSERT_TRUE(waitUntil([&] { return prepared->done; }));
    EXPECT_TRUE(auth->isSignedIn());
    // isSignedIn() would be true with either token. The next refresh shows which one the service
    // really holds, because it has to send it.
    fake.clearRequests();
    await(auth->refresh()); // the fake only knows the token of the sign-in
    const auto requests = fake.requestsTo(QStringLiteral("/v1/token"));
    ASSERT_EQ(requests.size(), 1);
    // The refresh token is the last field of the form body, so comparing the end is enough.
    EXPECT_TRUE(requests[0]
                    .value(QLatin1String("body"))
                    .toString()
                    .endsWith(QString::fromLatin1(QUrl::toPercentEncoding(*fresh))));
}

TEST_F(PlannerNetTest, SignOutForgetsTheAccount)
{
    signIn();
    auth->signOut();
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(auth->email());
    EXPECT_FALSE(auth->uid());
    EXPECT_FALSE(auth->connectedSince());
    for (const char *key : {"verdaleEmail", "verdaleUID", "verdaleConnectedAt"})
        EXPECT_FALSE(defaults().contains(QString::fromLatin1(key))) << key;
    // Empties the record first, so the check below proves that send() failed before any request
    // went out.
    fake.clearRequests();
    const auto error = test::failure<VerdaleClient::ClientError>(
        client->send(QStringLiteral("/habits"), QStringLiteral("GET")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Sign in to Verdale first."));
    EXPECT_TRUE(fake.requests().isEmpty());
    // A new service on the same keyring and preferences finds no account, so the sign-out lasts
    // beyond a restart.
    rebuild();
    await(auth->prepare());
    EXPECT_FALSE(auth->isSignedIn());
}

TEST_F(PlannerNetTest, APasswordOrARefreshTokenFollowsNoRedirectToAnotherOrigin)
{
    // A second fake with an origin of its own. Its record of requests shows whether anything was
    // sent there.
    FakePlannerProcess elsewhere;
    ASSERT_TRUE(elsewhere.isRunning());
    const QString key = QStringLiteral("?key=") + QLatin1String(FakePlannerProcess::apiKey);
    // A 307 keeps the method and the body, so following it would post the password again to the
    // other origin.
    fake.redirect(QStringLiteral("/v1/accounts:signInWithPassword"), 307,
                  elsewhere.origin() + QStringLiteral("/v1/accounts:signInWithPassword") + key);
    EXPECT_EQ(test::failure<AuthError>(auth->signIn(QString::fromLatin1(FakePlannerProcess::email),
                                                    QString::fromLatin1(FakePlannerProcess::password))),
              AuthError::badCredentials(QStringLiteral("Sign-in failed")));
    EXPECT_FALSE(auth->isSignedIn());

    // This sign-in succeeds, so the redirect above answered one request only. It provides the
    // refresh token that the next step needs.
    signIn();
    fake.redirect(QStringLiteral("/v1/token"), 307, elsewhere.origin() + QStringLiteral("/v1/token") + key);
    // The unfollowed redirect is reported with its own status, like a server error, so it does not
    // sign the user out.
    EXPECT_EQ(test::failure<AuthError>(auth->refresh()), AuthError::server(307));
    EXPECT_TRUE(auth->isSignedIn()) << "not a refusal of the token";
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "neither the password nor the refresh token went there";

    // Within the identity provider's origin a redirect is followed.
    fake.redirect(QStringLiteral("/v1/token"), 307, fake.origin() + QStringLiteral("/v1/token") + key);
    EXPECT_FALSE(await(auth->refresh()).isEmpty());
}
