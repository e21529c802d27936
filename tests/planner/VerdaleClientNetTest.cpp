// The planner client against the fake planner API.
#include "PlannerNetFixture.h"
#include "planner/VerdaleWeek.h"

#include <QTcpServer>

using namespace stillwick;
using namespace stillwick::test;
using ClientError = VerdaleClient::ClientError;

namespace {

// The fake records a request body as text, so it is parsed again here. A missing body or one that
// is not a JSON object gives an empty object instead of an error.
QJsonObject bodyOf(const QJsonObject &request)
{
    return QJsonDocument::fromJson(request.value(QLatin1String("body")).toString().toUtf8()).object();
}

} // namespace

TEST_F(PlannerNetTest, SendsBearerRequestsUnderTheBasePath)
{
    signIn();
    // Signing in makes requests of its own; they are cleared so that the counts and indexes below
    // cover only what the test sends.
    fake.clearRequests();
    EXPECT_EQ(await(client->send(QStringLiteral("/habits"), QStringLiteral("GET"))),
              (QJsonObject{{QStringLiteral("habits"), QJsonArray{}}}));
    await(client->send(QStringLiteral("//planner/focus/live"), QStringLiteral("GET")));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].value(QLatin1String("target")).toString(), QStringLiteral("/api/habits"));
    EXPECT_TRUE(requests[0]
                    .value(QLatin1String("headers"))
                    .toObject()
                    .value(QLatin1String("authorization"))
                    .toString()
                    .startsWith(QLatin1String("Bearer id-")));
    // A request without a body must not announce a content type.
    EXPECT_FALSE(
        requests[0].value(QLatin1String("headers")).toObject().contains(QLatin1String("content-type")));
    // The path is appended to the base path as it stands. "/api" and "//planner/focus/live" give a
    // target with both slashes, and the doubled slash must not turn "planner" into a host name.
    EXPECT_EQ(requests[1].value(QLatin1String("target")).toString(),
              QStringLiteral("/api//planner/focus/live"));
}

TEST_F(PlannerNetTest, AnUnsafeOrMissingConfigurationSendsNothing)
{
    signIn();
    fake.clearRequests();
    rebuild(VerdaleConfig(QStringLiteral("http://planner.example/api"), QStringLiteral("k")));
    // isConfigured() only tells that a configuration is present. The plain HTTP address of a
    // remote host is refused later, inside send(), with the same error as a missing configuration.
    EXPECT_TRUE(client->isConfigured());
    EXPECT_EQ(test::failure<ClientError>(client->send(QStringLiteral("/habits"), QStringLiteral("GET"))),
              ClientError(ClientError::Kind::notConfigured));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(PlannerNetTest, A401IsRefreshedAndResentOnce)
{
    signIn();
    fake.clearRequests();
    fake.fail(QStringLiteral("/api/habits"), QStringLiteral("401"));
    EXPECT_EQ(
        await(client->send(QStringLiteral("/habits"), QStringLiteral("GET"))).value(QLatin1String("habits")),
        QJsonArray{});
    // The first GET gets the 401, one token refresh follows, and the second GET succeeds: two
    // requests to the planner and one to the token endpoint.
    EXPECT_EQ(fake.requestsTo(QStringLiteral("/api/habits")).size(), 2);
    EXPECT_EQ(fake.requestsTo(QStringLiteral("/v1/token")).size(), 1);

    // Even when the refresh fails, the resend decides; a second 401 is final.
    fake.clearRequests();
    // The count of 2 covers the first try and the resend. The resend goes out although the token
    // endpoint answers 500, and its own 401 is what becomes signedOut. There is no third try.
    fake.fail(QStringLiteral("/api/habits"), QStringLiteral("401"), 2);
    fake.fail(QStringLiteral("/v1/token"), QStringLiteral("500"));
    EXPECT_EQ(test::failure<ClientError>(client->send(QStringLiteral("/habits"), QStringLiteral("GET"))),
              ClientError(ClientError::Kind::signedOut));
    EXPECT_EQ(fake.requestsTo(QStringLiteral("/api/habits")).size(), 2);
}

TEST_F(PlannerNetTest, SlowDownAndServerErrorsAreToldApartAndOnlyServerErrorsLogged)
{
    signIn();
    // Starts capturing after the sign-in, so only lines caused by the two sends can appear.
    LogCapture log;
    fake.fail(QStringLiteral("/api/planner/sessions"), QStringLiteral("429"));
    const auto slow =
        test::failure<ClientError>(client->send(QStringLiteral("/planner/sessions"), QStringLiteral("POST"),
                                                QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}));
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->message(), QStringLiteral("Verdale asked us to slow down."));
    EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join(QLatin1Char('\n')));

    fake.fail(QStringLiteral("/api/planner/sessions"), QStringLiteral("500"));
    const auto server =
        test::failure<ClientError>(client->send(QStringLiteral("/planner/sessions"), QStringLiteral("POST"),
                                                QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}));
    ASSERT_TRUE(server);
    EXPECT_EQ(*server, ClientError::server(500));
    EXPECT_EQ(server->message(), QStringLiteral("Verdale replied with 500."));
    // Comparing the whole list proves that the 500 wrote one line and that the 429 before it wrote
    // none. The line names the method, path and status but nothing from the body.
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral("stillwick.verdale-api critical: POST /planner/sessions -> 500")});
}

TEST_F(PlannerNetTest, ADroppedOrStalledConnectionIsOffline)
{
    signIn();
    // The network stack tries a dropped request once more by itself, so drop every try.
    fake.fail(QStringLiteral("/api/habits"), QStringLiteral("drop"), -1);
    EXPECT_EQ(test::failure<ClientError>(client->send(QStringLiteral("/habits"), QStringLiteral("GET"))),
              ClientError(ClientError::Kind::offline));
    // A failure set with -1 does not run out by itself, so it has to be removed before the next
    // case.
    fake.control("DELETE", QStringLiteral("fail"));

    // The fake holds its answer back for 60 seconds of real time, far longer than the test needs.
    // The client's time limit runs on the fake clock, which is moved by hand.
    fake.fail(QStringLiteral("/api/habits"), QStringLiteral("slow"), 1,
              QJsonObject{{QStringLiteral("delayMs"), 60000}});
    fake.clearRequests();
    const auto answer = test::start(client->send(QStringLiteral("/habits"), QStringLiteral("GET")));
    // Waits until the request has reached the fake, so that the clock is moved while the request
    // is in flight.
    ASSERT_TRUE(waitUntil([&] { return !fake.requestsTo(QStringLiteral("/api/habits")).isEmpty(); }));
    clock.advance(19);
    // Gives a timeout that fired too early the chance to be delivered. Without this the check at
    // 19 seconds could pass simply because the event loop had not run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer->done);
    // This completes 20 seconds, the point at which the client gives up and reports offline.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    ASSERT_TRUE(answer->error);
    // The task ended with a stored exception, which has to be rethrown to see its type. Any other
    // type escapes the catch and fails the test.
    try {
        std::rethrow_exception(answer->error);
    } catch (const ClientError &e) {
        EXPECT_EQ(e, ClientError(ClientError::Kind::offline));
    }

    // Nobody listening at all.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe again leaves an address on which
    // nothing listens, so the connection is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/api").arg(probe.serverPort());
    probe.close();
    // Only the planner's address is dead. The two origins passed last still lead to the fake, so
    // signing in works and the offline error can come only from the planner request.
    rebuild(VerdaleConfig(closed, QStringLiteral("fake-api-key"), fake.origin(), fake.origin()));
    signIn();
    EXPECT_EQ(test::failure<ClientError>(client->send(QStringLiteral("/habits"), QStringLiteral("GET"))),
              ClientError(ClientError::Kind::offline));
}

TEST_F(PlannerNetTest, NotReachingTheIdentityProviderWhileRefreshingIsOffline)
{
    signIn();
    // An hour later the id token is too old to use, so send() has to go to the token endpoint
    // before it can ask for the habits.
    clock.advance(3600);
    fake.fail(QStringLiteral("/v1/token"), QStringLiteral("drop"), -1);
    const auto error =
        test::failure<ClientError>(client->send(QStringLiteral("/habits"), QStringLiteral("GET")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("No connection to Verdale."));
    // Failing to reach the provider says nothing about the account, so neither the signed-in state
    // nor the stored token may be given up. Otherwise a short loss of connection would force a new
    // sign-in.
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_TRUE(storedToken());
}

TEST_F(PlannerNetTest, ReadsMapWhatThePlannerHolds)
{
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-01-12T10:00:00Z"), Qt::ISODate); // a Monday
    const QTimeZone utc("UTC");
    // The seed mixes usable entries with ones the reads must leave out: a task with blank text, a
    // hidden habit, a category with an empty id and a live entry without a device id. Each read
    // below is checked for what it keeps.
    fake.seed(QJsonObject{
        {QStringLiteral("planner"),
         QJsonObject{
             {VerdaleWeek::weekID(now, utc),
              QJsonDocument::fromJson(R"({"masterTasks":[{"id":"m1","categoryId":"work","estimateMin":45}],
                          "days":[{"id":"mon","tasks":[{"id":"t2","text":"B","order":2},{"id":"t1","text":" A ","order":1,"masterId":"m1"},
                                                      {"id":"t3","text":"  "}]}]})")
                  .object()}}},
        {QStringLiteral("habits"),
         QJsonDocument::fromJson(
             R"({"a":[{"id":"h/1","name":"Read"},{"id":"h2","name":"Hidden","isHidden":true}]})")
             .object()
             .value(QLatin1String("a"))},
        {QStringLiteral("categories"),
         QJsonDocument::fromJson(R"({"a":[{"id":"c1","label":"Thesis","color":"#123456"},{"id":""}]})")
             .object()
             .value(QLatin1String("a"))},
        {QStringLiteral("live"),
         QJsonDocument::fromJson(
             R"({"a":[{"deviceId":"web-1","state":"paused","startedAt":"2026-01-12T09:00:00.5Z"},{"state":"x"}]})")
             .object()
             .value(QLatin1String("a"))},
    });
    signIn();

    const auto tasks = await(client->tasks(now, utc));
    // "t3" has only blanks for text and is left out. The other two come back by their order field,
    // not by their place in the list, so "t1" is first. Its title is trimmed, and its category and
    // 45 minutes come from the master task "m1" that it points to.
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].title, QStringLiteral("A"));
    EXPECT_EQ(tasks[0].categoryID, QStringLiteral("work"));
    EXPECT_EQ(tasks[0].estimateMinutes, 45);
    EXPECT_EQ(tasks[1].title, QStringLiteral("B"));
    EXPECT_EQ(fake.requestsTo(QStringLiteral("/api/planner/2026-W02")).size(), 1);

    const auto habits = await(client->habits(now, utc));
    ASSERT_EQ(habits.size(), 1);
    EXPECT_FALSE(habits[0].doneToday);
    // Marks the habit with an empty entry and reads it back through the planner. The id "h/1"
    // contains a slash, so this also needs the id to be escaped in the path.
    await(client->markHabitDone(habits[0].id, now, utc, QJsonObject{}));
    EXPECT_TRUE(await(client->habits(now, utc))[0].doneToday);

    // The planner's "label" becomes the category name.
    EXPECT_EQ(await(client->categories()),
              (QList<VerdaleCategory>{
                  {QStringLiteral("c1"), QStringLiteral("Thesis"), QStringLiteral("#123456")}}));

    const auto live = await(client->liveSessions());
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].deviceID, QStringLiteral("web-1"));
    EXPECT_EQ(live[0].state, QStringLiteral("paused"));
    // The planner sent "09:00:00.5Z", and the fraction has to survive as 500 milliseconds. The
    // expected time is built from whole seconds plus 500.
    EXPECT_EQ(
        live[0].startedAt,
        QDateTime::fromMSecsSinceEpoch(
            QDateTime::fromString(QStringLiteral("2026-01-12T09:00:00Z"), Qt::ISODate).toMSecsSinceEpoch() +
                500,
            Qt::UTC));

    // The reads treat odd answers differently. For tasks, an empty object and a 204 without a body
    // both mean an empty week. For habits, an array in place of the object is a badResponse. For
    // live sessions, text that is not JSON gives an empty list and no error.
    fake.respond(QStringLiteral("/api/planner/2026-W02"), 200, QJsonObject{});
    EXPECT_TRUE(await(client->tasks(now, utc)).isEmpty());
    fake.respondRaw(QStringLiteral("/api/planner/2026-W02"), 204, QString());
    EXPECT_TRUE(await(client->tasks(now, utc)).isEmpty());
    fake.respond(QStringLiteral("/api/habits"), 200, QJsonArray{1, 2});
    EXPECT_EQ(test::failure<ClientError>(client->habits(now, utc)),
              ClientError(ClientError::Kind::badResponse));
    fake.respondRaw(QStringLiteral("/api/planner/focus/live"), 200, QStringLiteral("not json"));
    EXPECT_TRUE(await(client->liveSessions()).isEmpty());
}

TEST_F(PlannerNetTest, WritesSendExactlyTheirBodies)
{
    signIn();
    // The slash and the question mark in the id would change the path or start a query if they
    // were sent unescaped.
    fake.seed(QJsonObject{{QStringLiteral("habits"),
                           QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a/b?c")},
                                                  {QStringLiteral("name"), QStringLiteral("Odd")}}}}});
    fake.clearRequests();

    await(client->registerDevice(QStringLiteral("linux-1"), std::nullopt, std::nullopt));
    await(client->registerDevice(QStringLiteral("linux-1"), QStringLiteral("desk"), QStringLiteral("0.1.0")));
    await(client->clearLive(QStringLiteral("linux-0123456789abcdef01")));
    // 00:30 on a Saturday in Berlin is 23:30 UTC on the Friday.
    const QDateTime on = QDateTime::fromString(QStringLiteral("2026-01-09T23:30:00.900Z"), Qt::ISODateWithMs);
    // The entry carries its own status and a note, to show which of the two markHabitDone()
    // overwrites.
    await(client->markHabitDone(QStringLiteral("a/b?c"), on, QTimeZone("Europe/Berlin"),
                                QJsonObject{{QStringLiteral("status"), QStringLiteral("skipped")},
                                            {QStringLiteral("note"), QStringLiteral("kept")}}));
    FocusSessionPayload row;
    row.id = QStringLiteral("ROW-1");
    row.weekID = QStringLiteral("2026-W02");
    row.startedAt = on;
    row.endedAt = on.addSecs(600);
    row.durationSec = 600;
    row.mode = QStringLiteral("focus");
    row.outcome = QStringLiteral("completed");
    row.taskID = QStringLiteral("t1");
    await(client->send(QStringLiteral("/planner/sessions"), QStringLiteral("POST"), row.jsonObject()));
    // Sends the same row id again with a longer duration, as a correction of the first send.
    row.durationSec = 660;
    await(client->send(QStringLiteral("/planner/sessions"), QStringLiteral("POST"), row.jsonObject()));

    const auto requests = fake.requests();
    // Two device registrations, one clear, one habit entry and two session rows, in the order they
    // were awaited; the indexes below rely on it.
    ASSERT_EQ(requests.size(), 6);
    // Name and version were not given, so their keys are absent rather than null or empty.
    EXPECT_EQ(bodyOf(requests[0]), (QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("linux-1")},
                                                {QStringLiteral("platform"), QStringLiteral("linux")}}));
    EXPECT_EQ(bodyOf(requests[1]), (QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("linux-1")},
                                                {QStringLiteral("platform"), QStringLiteral("linux")},
                                                {QStringLiteral("name"), QStringLiteral("desk")},
                                                {QStringLiteral("appVersion"), QStringLiteral("0.1.0")}}));
    EXPECT_EQ(requests[1]
                  .value(QLatin1String("headers"))
                  .toObject()
                  .value(QLatin1String("content-type"))
                  .toString(),
              QStringLiteral("application/json"));
    EXPECT_EQ(requests[2].value(QLatin1String("method")).toString(), QStringLiteral("DELETE"));
    EXPECT_EQ(requests[2].value(QLatin1String("target")).toString(),
              QStringLiteral("/api/planner/focus/live/linux-0123456789abcdef01"));
    EXPECT_EQ(requests[3].value(QLatin1String("method")).toString(), QStringLiteral("PUT"));
    EXPECT_EQ(requests[3].value(QLatin1String("target")).toString(),
              QStringLiteral("/api/habits/a%2Fb%3Fc/entry"));
    // The date is the local day: Berlin is an hour ahead of UTC in January, so 23:30 on the 9th
    // falls on the 10th. Both time stamps stay in UTC and lose the 900 milliseconds without
    // rounding up. The given status "skipped" is replaced by "completed", while the note is passed
    // on.
    EXPECT_EQ(
        bodyOf(requests[3]),
        (QJsonObject{{QStringLiteral("dateStr"), QStringLiteral("2026-01-10")},
                     {QStringLiteral("entryData"),
                      QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                                  {QStringLiteral("note"), QStringLiteral("kept")},
                                  {QStringLiteral("timestamp"), QStringLiteral("2026-01-09T23:30:00Z")},
                                  {QStringLiteral("loggedAt"), QStringLiteral("2026-01-09T23:30:00Z")}}}}));
    // QJsonObject returns its keys sorted, hence the alphabetical list. "source" is sent although
    // the test never sets it on the row.
    EXPECT_EQ(bodyOf(requests[4]).keys(),
              (QStringList{QStringLiteral("durationSec"), QStringLiteral("endedAt"), QStringLiteral("id"),
                           QStringLiteral("mode"), QStringLiteral("outcome"), QStringLiteral("source"),
                           QStringLiteral("startedAt"), QStringLiteral("taskId"), QStringLiteral("weekId")}));

    // The planner keeps one row per id and saw the habit id as one segment.
    const QJsonObject state = fake.state();
    ASSERT_EQ(state.value(QLatin1String("sessions")).toArray().size(), 1);
    // The second send replaces the first, so the total is 660 and not 1260. That makes it harmless
    // to send a row again under its id.
    EXPECT_EQ(state.value(QLatin1String("sessions"))
                  .toArray()[0]
                  .toObject()
                  .value(QLatin1String("durationSec"))
                  .toInt(),
              660);
    EXPECT_EQ(state.value(QLatin1String("habits"))
                  .toArray()[0]
                  .toObject()
                  .value(QLatin1String("history"))
                  .toObject()
                  .keys(),
              QStringList{QStringLiteral("2026-01-10")});
    // The weekly total counts the corrected row once as well.
    EXPECT_EQ(await(client->weekFocus(QStringLiteral("2026-W02"))).secondsByTask.value(QStringLiteral("t1")),
              660);
}

TEST_F(PlannerNetTest, ATokenFollowsARedirectOnlyWithinThePlannersOrigin)
{
    signIn();
    // A second planner process serves as the foreign origin. It records its requests, so the test
    // can prove that nothing arrived there.
    FakePlannerProcess elsewhere;
    ASSERT_TRUE(elsewhere.isRunning());

    // Within the planner's origin a redirect is followed, token and all.
    fake.redirect(QStringLiteral("/api/old-habits"), 307, fake.apiBase() + QStringLiteral("/habits"));
    EXPECT_EQ(await(client->send(QStringLiteral("/old-habits"), QStringLiteral("GET"))),
              (QJsonObject{{QStringLiteral("habits"), QJsonArray{}}}));

    // To another origin it is not: the redirect is the answer, and nothing reaches the other host.
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        fake.redirect(QStringLiteral("/api/planner/sessions"), status,
                      elsewhere.apiBase() + QStringLiteral("/planner/sessions"));
        EXPECT_EQ(test::failure<ClientError>(client->send(QStringLiteral("/planner/sessions"),
                                                          QStringLiteral("POST"), QJsonObject{})),
                  ClientError::server(status));
    }
    // Checked after all five rounds, so one stray request for any status would show, with or
    // without a token.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}
