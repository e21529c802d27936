// The loopback callback server over real sockets, and the browser sign-in around it.
#include "PlannerNetFixture.h"
#include "planner/LoopbackAuthServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace stillwick;
using namespace stillwick::test;
using ServerError = LoopbackAuthServer::ServerError;

namespace {

// The one page origin the servers here accept callbacks from. cors() writes the same address out
// in full, so the two must change together.
const QString origin = QStringLiteral("https://verdale.example");

// Builds a whole HTTP/1.1 request. Content-Length is taken from the body, so it is always true; a
// test that needs a false or odd length writes its head by hand. The origin header comes as a full
// line, which lets a test vary the name's case and padding, and an empty one leaves the header out
// altogether.
QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &originLine,
                   const QByteArray &body)
{
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!originLine.isEmpty())
        text += originLine + "\r\n";
    text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body;
    return text;
}

// Sends the pieces with a pause between them and returns everything the server answered
// before it closed the connection.
QByteArray exchange(quint16 port, const QList<QByteArray> &pieces, int pauseMs = 100)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Stops on a connection or on an error, whichever comes first. A new socket's error is
    // UnknownSocketError, so any other value means the attempt failed; a closed port then gives
    // "(no connection)" without using up the whole wait.
    waitUntil([&] {
        return socket.state() == QAbstractSocket::ConnectedState ||
               socket.error() != QAbstractSocket::UnknownSocketError;
    });
    if (socket.state() != QAbstractSocket::ConnectedState)
        return "(no connection)";
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        // Pushes the piece out before the pause; left in the socket's buffer, it could travel
        // together with the next one and the split would test nothing.
        socket.flush();
        // Compares addresses, not contents, so a piece that merely equals the last one still gets
        // its pause.
        if (&piece != &pieces.last()) {
            QDeadlineTimer pause(pauseMs);
            // The limit lies a second past the pause, so it is the pause that ends this wait: with
            // 100 the deadline expires at 100 against a limit of 1100.
            waitUntil([&] { return pause.hasExpired(); }, pauseMs + 1000);
        }
    }
    QByteArray answer;
    // The replies carry "Connection: close", so the disconnect marks the end of the answer. Each
    // poll takes what has arrived so far, and the read after the loop takes anything still
    // buffered. A server that closes without a word gives an empty result, which differs from "(no
    // connection)".
    waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

// Its state matches the "s1" that the servers in these tests are built with, so it is accepted
// whenever the origin and path are right too.
const QByteArray goodBody = R"({"state":"s1","refreshToken":"vum","email":"ada@example.com","uid":"uid-1"})";

// The full reply expected where the page may read the answer. The tests compare whole replies, so
// the order of the headers counts as well as their values. An empty body still gets
// "Content-Length: 0", even with status 204.
QByteArray cors(const QByteArray &status, const QByteArray &body)
{
    return "HTTP/1.1 " + status +
           "\r\nAccess-Control-Allow-Origin: https://verdale.example\r\n"
           "Access-Control-Allow-Methods: POST, OPTIONS\r\nAccess-Control-Allow-Headers: Content-Type\r\n"
           "Access-Control-Max-Age: 600\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The full reply expected for a wrong origin, an unknown path or a length that is refused. It
// carries no Access-Control headers, so a browser would not let a page on another origin read it.
QByteArray plain(const QByteArray &status, const QByteArray &body)
{
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The server is built but not started, so each test calls start() itself and keeps the port it
// returns. Its time limits run on the fake clock: they pass when a test advances it, however long
// the real sockets take.
class LoopbackTest : public ::testing::Test {
protected:
    FakeClock clock;
    LoopbackAuthServer server{origin, QStringLiteral("s1"), clock};
};

} // namespace

TEST_F(LoopbackTest, AnswersByteForByteAndWaitsOnUntilTheAcceptedCallback)
{
    const quint16 port = server.start();
    // The wait starts before any request is sent, so each refusal below has a chance to end it
    // wrongly.
    const auto wait = test::start(server.waitForCallback(180));

    const QByteArray allowed = "Origin: https://verdale.example";
    // A preflight gets the same answer whatever its origin, or with none. That gives nothing away,
    // because the reply names only the configured origin and a browser on another one will not go
    // on to post.
    EXPECT_EQ(exchange(port, {request("OPTIONS", "/callback", "Origin: https://elsewhere.example", {})}),
              cors("204 No Content", {}));
    EXPECT_EQ(exchange(port, {request("OPTIONS", "/callback", {}, {})}), cors("204 No Content", {}));
    // The body is good here, so the origin alone decides. It is compared with its case, and a POST
    // without an origin is refused like one with a wrong origin.
    EXPECT_EQ(exchange(port, {request("POST", "/callback", "Origin: https://VERDALE.example", goodBody)}),
              plain("403 Forbidden", "Bad origin"));
    EXPECT_EQ(exchange(port, {request("POST", "/callback", {}, goodBody)}),
              plain("403 Forbidden", "Bad origin"));
    // The origin is right from here on, so the refusal comes with the CORS headers. The state is
    // compared exactly too: "S1" does not pass for "s1".
    EXPECT_EQ(
        exchange(port, {request("POST", "/callback", allowed, R"({"state":"S1","refreshToken":"vum"})")}),
        cors("400 Bad Request", R"({"ok":false})"));
    // In turn: no token, an empty state, a state that is a number, and a body that is not JSON.
    // Each gets the same 400 as a wrong state.
    for (const QByteArray &bad :
         {QByteArray(R"({"state":"s1"})"), QByteArray(R"({"state":"","refreshToken":"vum"})"),
          QByteArray(R"({"state":7,"refreshToken":"vum"})"), QByteArray("not json at all")})
        EXPECT_EQ(exchange(port, {request("POST", "/callback", allowed, bad)}),
                  cors("400 Bad Request", R"({"ok":false})"))
            << bad.constData();
    // The path is judged apart from the rest: the second request has the right origin and a good
    // body and still gets a 404 without CORS headers.
    EXPECT_EQ(exchange(port, {request("GET", "/", {}, {})}), plain("404 Not Found", "Not found"));
    EXPECT_EQ(exchange(port, {request("POST", "/anything", allowed, goodBody)}),
              plain("404 Not Found", "Not found"));
    // Lets queued events run first, so a wait that one of the refusals had ended would show as
    // done here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(wait->done);
    EXPECT_TRUE(server.isListening());

    // A browser may send the body after the head, in a packet of its own; the header name's
    // case and padding do not matter.
    const QByteArray full = request("POST", "/callback", "origin:   https://verdale.example\t", goodBody);
    // The 4 steps over the blank line's "\r\n\r\n", so the first piece is exactly the head and the
    // second exactly the body.
    const qsizetype split = full.indexOf("\r\n\r\n") + 4;
    EXPECT_EQ(exchange(port, {full.left(split), full.mid(split)}), cors("200 OK", R"({"ok":true})"));
    ASSERT_TRUE(waitUntil([&] { return wait->done; }));
    ASSERT_FALSE(wait->error);
    EXPECT_EQ(*wait->value,
              (LoopbackAuthServer::Callback{QStringLiteral("s1"), QStringLiteral("vum"),
                                            QStringLiteral("ada@example.com"), QStringLiteral("uid-1")}));
    // Accepting a callback ends the listening as well as the wait. The port is given up, so even a
    // good request can no longer connect.
    EXPECT_FALSE(server.isListening());
    EXPECT_FALSE(server.port());
    EXPECT_EQ(exchange(port, {request("POST", "/callback", allowed, goodBody)}),
              QByteArray("(no connection)"));
}

TEST_F(LoopbackTest, RefusesOversizedSlowAndUnreadableRequests)
{
    const quint16 port = server.start();
    // The body alone goes over the limit in this request. The next one has no line end at all, so
    // the limit must also hold for bytes that never form a head.
    QByteArray huge = request("POST", "/callback", "Origin: https://verdale.example", QByteArray(70000, 'x'));
    EXPECT_EQ(exchange(port, {huge}), plain("413 Payload Too Large", "Too large"));
    EXPECT_EQ(exchange(port, {QByteArray(70000, 'x')}), plain("413 Payload Too Large", "Too large"));

    // Half a request is given up on at the deadline, without a reply.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Declares 20 bytes of body but sends 4, so the server has a complete head and goes on waiting
    // for the other 16.
    socket.write("POST /callback HTTP/1.1\r\nContent-Length: 20\r\n\r\n{\"st");
    socket.flush();
    // The deadline must be on the fake clock before time is advanced. Advanced too early, the
    // clock would pass the time before the deadline was set, and the connection would stay open.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() > 0; }));
    clock.advance(LoopbackAuthServer::connectionDeadlineSeconds);
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(socket.readAll().isEmpty());

    // These two bytes are not valid UTF-8. Such a body gets no reply at all, unlike readable text
    // that is not JSON, which gets a 400.
    EXPECT_EQ(exchange(port, {request("POST", "/callback", "Origin: https://verdale.example", "\xff\xfe")}),
              QByteArray());
    // A bad request costs its sender the connection but does not stop the server from listening
    // for the real callback.
    EXPECT_TRUE(server.isListening());
}

TEST_F(LoopbackTest, AHugeDeclaredLengthIsRefusedBeforeAnySum)
{
    const quint16 port = server.start();
    // Added to the head's length, the largest signed 64-bit length would overflow; the request
    // must not be taken as complete. One past it is no number at all.
    const QList<QPair<QByteArray, QByteArray>> cases = {
        {"9223372036854775807", plain("413 Payload Too Large", "Too large")},
        {QByteArray::number(LoopbackAuthServer::maximumRequestBytes),
         plain("413 Payload Too Large", "Too large")},
        {"9223372036854775808", plain("400 Bad Request", "Bad request")},
    };
    for (const auto &[length, expected] : cases) {
        SCOPED_TRACE(length.constData());
        // Written by hand because request() would put in the body's true length. The body sent is
        // far shorter than the first two lengths declare, and the clock is never advanced, so the
        // 413 has to come from the declared number alone. A length equal to the maximum is refused
        // too, since the head counts towards the request.
        const QByteArray head =
            "POST /callback HTTP/1.1\r\nOrigin: https://verdale.example\r\nContent-Length: " + length +
            "\r\n\r\n";
        EXPECT_EQ(exchange(port, {head + goodBody}), expected);
    }
    EXPECT_TRUE(server.isListening()) << "no callback was taken from them";
}

TEST_F(LoopbackTest, OnceACallbackIsAcceptedNoOtherConnectionCanReplaceIt)
{
    const quint16 port = server.start();
    // A connection opened before the callback, that posts its own valid callback after it.
    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return early.state() == QAbstractSocket::ConnectedState; }));
    // Lets the server take up the early connection while it still listens. Otherwise the
    // connection could still be queued when the listener closes, and the test would not reach the
    // case it is about.
    QCoreApplication::processEvents();

    EXPECT_EQ(exchange(port, {request("POST", "/callback", "Origin: https://verdale.example", goodBody)}),
              cors("200 OK", R"({"ok":true})"));
    // Origin, path and state are all right, so only its lateness can keep this callback out.
    early.write(request("POST", "/callback", "Origin: https://verdale.example",
                        R"({"state":"s1","refreshToken":"replaced"})"));
    early.flush();
    ASSERT_TRUE(waitUntil([&] { return early.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(early.readAll().isEmpty()) << "closed without an answer";
    // The wait starts after both posts, so it returns whatever the server kept: the first token,
    // not "replaced".
    EXPECT_EQ(await(server.waitForCallback(180)).refreshToken, QStringLiteral("vum"));
}

TEST_F(LoopbackTest, TimesOutCancelsAndKeepsAnEarlyCallback)
{
    const quint16 port = server.start();
    const auto callback = test::start(server.waitForCallback(180));
    // One second short of the 180 given to the wait; the single second added below reaches the
    // limit exactly, and that is enough to end it.
    clock.advance(179);
    QCoreApplication::processEvents();
    EXPECT_FALSE(callback->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return callback->done; }));
    ASSERT_TRUE(callback->error);
    try {
        std::rethrow_exception(callback->error);
    } catch (const ServerError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The browser didn't come back in time."));
    }
    EXPECT_FALSE(server.isListening());
    QTcpServer again; // the port is free again
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));

    LoopbackAuthServer second(origin, QStringLiteral("s1"), clock);
    second.cancel(); // nothing pending: nothing happens
    const quint16 secondPort = second.start();
    EXPECT_TRUE(second.isListening());
    // A QCoro task runs as soon as it is created, so the wait is already pending when cancel() is
    // called and is only awaited afterwards. Awaiting it first would never get as far as the
    // cancel.
    EXPECT_EQ(test::failure<ServerError>([&]() -> QCoro::Task<LoopbackAuthServer::Callback> {
                  auto wait = second.waitForCallback(180);
                  second.cancel();
                  co_return co_await wait;
              }()),
              ServerError(ServerError::Kind::cancelled));
    EXPECT_FALSE(second.isListening());
    Q_UNUSED(secondPort);

    // A callback accepted before anyone waits is handed to the wait that follows.
    LoopbackAuthServer third(origin, QStringLiteral("s1"), clock);
    const quint16 thirdPort = third.start();
    EXPECT_EQ(
        exchange(thirdPort, {request("POST", "/callback", "Origin: https://verdale.example", goodBody)}),
        cors("200 OK", R"({"ok":true})"));
    EXPECT_EQ(await(third.waitForCallback(180)).refreshToken, QStringLiteral("vum"));
}

TEST_F(LoopbackTest, AServerThatGoesRightAfterItsCallbackStillSendsItsAnswerFirst)
{
    // A one-shot listener, as "--auth-listener" runs one: it takes the callback and is gone.
    auto owned = std::make_unique<LoopbackAuthServer>(origin, QStringLiteral("s1"), clock);
    const quint16 port = owned->start();
    // The coroutine takes the server as a parameter, so its frame owns the server and the server
    // goes when the coroutine is finished. Waiting on repliesSent() keeps it alive until the
    // answer is out; without that, the server could be destroyed with its 200 still unsent.
    const auto listener = test::start([](std::unique_ptr<LoopbackAuthServer> listening) -> QCoro::Task<void> {
        co_await listening->waitForCallback(180);
        co_await listening->repliesSent(LoopbackAuthServer::connectionDeadlineSeconds);
    }(std::move(owned)));

    EXPECT_EQ(exchange(port, {request("POST", "/callback", "Origin: https://verdale.example", goodBody)}),
              cors("200 OK", R"({"ok":true})"));
    ASSERT_TRUE(waitUntil([&] { return listener->done; }));
    EXPECT_FALSE(listener->error);
    // With nothing answered there is nothing to wait for.
    EXPECT_TRUE(test::start(server.repliesSent(5))->done);
}

// ---- the browser sign-in, with the test playing the browser and the sign-in page

namespace {

// Posts what the desktop sign-in page would post, from the page's origin.
void postCallback(FakePlannerProcess &fake, const QUrl &page, const QJsonObject &overrides = {})
{
    // The port and state come from the page's address, as a real page would find them. The token,
    // email and user id come from a direct sign-in at the fake, whose "localId" is posted as
    // "uid".
    const QUrlQuery query(page);
    const QJsonObject account = fake.signInDirectly();
    QJsonObject body{{QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"))},
                     {QStringLiteral("refreshToken"), account.value(QLatin1String("refreshToken"))},
                     {QStringLiteral("email"), account.value(QLatin1String("email"))},
                     {QStringLiteral("uid"), account.value(QLatin1String("localId"))}};
    // An override replaces a field, or removes it when its value is null: {"email": null} posts a
    // body with no email at all.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.value().isNull())
            body.remove(it.key());
        else
            body.insert(it.key(), it.value());
    }
    QTcpSocket socket;
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The server's answer is not looked at here; the tests judge the outcome by the state of the
    // account service.
    exchange(quint16(query.queryItemValue(QStringLiteral("port")).toUInt()),
             {request("POST", "/callback", "Origin: " + fake.origin().toUtf8(), json)});
}

} // namespace

TEST_F(PlannerNetTest, BrowserSignInThroughTheLoopbackCallback)
{
    // The address has a query of its own, so that the test can see it give way to the port and
    // state.
    defaults().set(QStringLiteral("verdaleDesktopAuthURL"),
                   QString(fake.origin() + QStringLiteral("/desktop-auth?from=app")));
    // Plays the browser. The page's address already holds the port, so the listener must be up by
    // the time the page is opened.
    opener.onOpen = [&](const QUrl &page) {
        EXPECT_TRUE(auth->isWaitingForBrowser());
        // The page the fake serves for it is the real sign-in page of this planner.
        const auto served = fake.request("GET", page.path() + QLatin1Char('?') + page.query());
        EXPECT_EQ(served.first, 200);
        EXPECT_TRUE(served.second.contains("/callback"));
        postCallback(fake, page);
    };
    await(auth->signInWithGoogle());
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrlQuery query(opener.opened[0]);
    EXPECT_EQ(query.queryItems().size(), 2); // the page's own query is replaced
    EXPECT_EQ(query.queryItems()[0].first, QStringLiteral("port"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")).size(), 32);
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_FALSE(auth->isWaitingForBrowser());
    EXPECT_EQ(auth->email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(defaults().stringValue(QStringLiteral("verdaleEmail")), QStringLiteral("ada@example.com"));
    EXPECT_EQ(auth->uid(), QStringLiteral("uid-1"));
    EXPECT_TRUE(auth->connectedSince());
    EXPECT_TRUE(storedToken());
    EXPECT_EQ(fake.requestsTo(QStringLiteral("/v1/token")).size(), 1); // the token was proven
}

TEST_F(PlannerNetTest, BrowserSignInIgnoresAForeignStateAndKeepsWaiting)
{
    defaults().set(QStringLiteral("verdaleDesktopAuthURL"),
                   QString(fake.origin() + QStringLiteral("/desktop-auth")));
    opener.onOpen = [&](const QUrl &page) {
        const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
        // Differs from the real state only in the case of its letters. The listener refuses it and
        // the sign-in stays open, so the second post can still complete it on the same port.
        postCallback(fake, page, {{QStringLiteral("state"), state.toUpper()}});
        EXPECT_TRUE(auth->isWaitingForBrowser());
        // The email is optional in a callback. Without it the sign-in succeeds, and no email is
        // kept in memory or in the preferences.
        postCallback(fake, page, {{QStringLiteral("email"), QJsonValue::Null}});
    };
    await(auth->signInWithGoogle());
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_FALSE(auth->email());
    EXPECT_FALSE(defaults().contains(QStringLiteral("verdaleEmail")));
}

TEST_F(PlannerNetTest, BrowserSignInWithATokenThePlannerRejects)
{
    defaults().set(QStringLiteral("verdaleDesktopAuthURL"),
                   QString(fake.origin() + QStringLiteral("/desktop-auth")));
    opener.onOpen = [&](const QUrl &page) {
        postCallback(fake, page, {{QStringLiteral("refreshToken"), QStringLiteral("forged")}});
    };
    // The state and origin are right, so the listener accepts this callback. The sign-in fails one
    // step later, when the token is tried with the planner, and the token must not be left in the
    // keyring.
    const auto error = test::failure<VerdaleAuth::AuthError>(auth->signInWithGoogle());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Verdale didn't accept that sign-in."));
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(auth->isWaitingForBrowser());
}

TEST_F(PlannerNetTest, BrowserSignInCancelledOrTimedOut)
{
    defaults().set(QStringLiteral("verdaleDesktopAuthURL"),
                   QString(fake.origin() + QStringLiteral("/desktop-auth")));
    // No onOpen handler is set, so nobody posts a callback and the sign-in can only end by
    // cancelling or by time.
    auto wait = test::start(auth->signInWithGoogle());
    ASSERT_TRUE(auth->isWaitingForBrowser());
    auth->signOut(); // cancels the wait
    ASSERT_TRUE(waitUntil([&] { return wait->done; }));
    ASSERT_TRUE(wait->error);
    try {
        // Cancelling and timing out both surface as the loopback server's own error, not as the
        // AuthError that a rejected token gives.
        std::rethrow_exception(wait->error);
    } catch (const ServerError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sign-in was cancelled."));
    }
    EXPECT_FALSE(auth->isWaitingForBrowser());

    // Starts again on the same service, which shows that a cancelled sign-in leaves nothing behind
    // to block the next one.
    wait = test::start(auth->signInWithGoogle());
    clock.advance(VerdaleAuth::browserWait);
    ASSERT_TRUE(waitUntil([&] { return wait->done; }));
    ASSERT_TRUE(wait->error);
    try {
        std::rethrow_exception(wait->error);
    } catch (const ServerError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The browser didn't come back in time."));
    }
    EXPECT_FALSE(auth->isWaitingForBrowser());
    EXPECT_FALSE(auth->isSignedIn());
}
