/*
 * Checks the sign-in server's two decisions apart from any connection, by handing it bytes or text
 * directly. frame() decides whether the received bytes hold a whole request, need more, or must be
 * refused. response() takes the text of a whole request and decides on the reply and on whether it
 * yields a callback. The framing table covers the first step; the two reply tests cover the body
 * and the origin, each keeping the other valid so that a refusal has one cause.
 */
#include "planner/LoopbackAuthServer.h"
#include "platform/fake/FakeClock.h"

#include <gtest/gtest.h>

using namespace stillwick;
using Kind = LoopbackAuthServer::Framing::Kind;

// How the sign-in server cuts a request out of what a connection has sent so far.
TEST(LoopbackFraming, WaitsForTheDeclaredBodyAndTakesNothingAfterIt)
{
    // Declares 5 body bytes. With "abc" 3 have come and the server must wait; with "abcde" the
    // request is whole; in "abcdeGET /" the last 5 bytes are left out of it.
    const QByteArray head = "POST /callback HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    // The filler alone is as long as the limit, so the start of the head pushes the total over it.
    // No blank line ends this head, and it must be refused instead of waited for.
    const QByteArray oversizedHead =
        "GET / HTTP/1.1\r\nX: " + QByteArray(LoopbackAuthServer::maximumRequestBytes, 'a');
    struct Row {
        const char *name;
        QByteArray received;
        Kind kind;
        QString request;
    };
    // The expected request is empty unless the kind is complete. The largest length is the highest
    // signed 64-bit number, so adding the head's size to it would overflow; it must be refused
    // without such a sum. A length of "5x" must not pass as 5. The lone byte c3 opens a two-byte
    // UTF-8 character, yet the declared length is reached, so the answer is notText and not
    // needMore.
    const Row rows[] = {
        {"head still arriving", "POST /callback HTTP/1.1\r\nContent-Len", Kind::needMore, {}},
        {"body still arriving", head + "abc", Kind::needMore, {}},
        {"whole", head + "abcde", Kind::complete, QString::fromLatin1(head + "abcde")},
        {"bytes after the body left out", head + "abcdeGET /", Kind::complete,
         QString::fromLatin1(head + "abcde")},
        {"no length: no body", "OPTIONS /callback HTTP/1.1\r\n\r\nrest", Kind::complete,
         QStringLiteral("OPTIONS /callback HTTP/1.1\r\n\r\n")},
        {"length of any case and blanks", "GET / HTTP/1.1\r\ncontent-length:\t1 \r\n\r\nx", Kind::complete,
         QStringLiteral("GET / HTTP/1.1\r\ncontent-length:\t1 \r\n\r\nx")},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Kind::badLength, {}},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", Kind::badLength, {}},
        {"largest length",
         "POST / HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\n",
         Kind::tooLarge,
         {}},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n", Kind::tooLarge, {}},
        {"head over the limit", oversizedHead, Kind::tooLarge, {}},
        {"head not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", Kind::notText, {}},
        {"body not UTF-8", "POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\n\xc3", Kind::notText, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LoopbackAuthServer::Framing framing = LoopbackAuthServer::frame(row.received);
        // Compared as numbers, so a mismatch prints readable values.
        EXPECT_EQ(int(framing.kind), int(row.kind));
        EXPECT_EQ(framing.request.toStdString(), row.request.toStdString());
    }
}

// What a complete callback must carry. A server told the sign-in's state refuses any other; one
// told none (as the sign-in probe is) leaves the refusals to the reading of the callback alone.
TEST(LoopbackReplies, ACallbackNeedsAStateAndATokenWhicheverStateIsExpected)
{
    FakeClock clock;
    // Given to both servers and sent in each request, so the origin check passes and the body
    // alone decides.
    const QString origin = QStringLiteral("https://verdale.example");
    const LoopbackAuthServer expecting(origin, QStringLiteral("s1"), clock);
    const LoopbackAuthServer anyState(origin, std::nullopt, clock);
    struct Row {
        const char *body;
        bool acceptedWhenExpected;
        bool acceptedWhenAny;
    };
    // Only the "s2" row separates the two servers. An empty state, or one that is a number, is
    // refused even where no particular state is expected, and so is an empty token.
    const Row rows[] = {
        {R"({"state":"s1","refreshToken":"vum"})", true, true},
        {R"({"state":"s2","refreshToken":"vum"})", false, true},
        {R"({"state":"","refreshToken":"vum"})", false, false},
        {R"({"refreshToken":"vum"})", false, false},
        {R"({"state":7,"refreshToken":"vum"})", false, false},
        {R"({"state":"s1","refreshToken":""})", false, false},
        {R"({"state":"s1"})", false, false},
        {R"(["s1","vum"])", false, false},
        {"not json at all", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.body);
        // No Content-Length is needed, because response() gets the text of a request already cut
        // out; the body is what follows the blank line.
        const QString request = QStringLiteral("POST /callback HTTP/1.1\r\nOrigin: ") + origin +
                                QStringLiteral("\r\n\r\n") + QString::fromUtf8(row.body);
        const LoopbackAuthServer::Reply expected = expecting.response(request);
        const LoopbackAuthServer::Reply any = anyState.response(request);
        EXPECT_EQ(expected.callback.has_value(), row.acceptedWhenExpected);
        EXPECT_EQ(any.callback.has_value(), row.acceptedWhenAny);
        EXPECT_EQ(any.text.startsWith("HTTP/1.1 200 OK"), row.acceptedWhenAny);
        EXPECT_EQ(any.text.startsWith("HTTP/1.1 400 Bad Request"), !row.acceptedWhenAny);
    }
}

// Only the sign-in page's own origin, byte for byte, may post the callback: an origin that
// merely begins like it (a longer host, another port, a path) belongs to someone else.
TEST(LoopbackReplies, OnlyTheExactOriginMayPostTheCallback)
{
    FakeClock clock;
    const LoopbackAuthServer server(QStringLiteral("https://verdale.example"), QStringLiteral("s1"), clock);
    struct Row {
        const char *originLine; // nullptr: no Origin header
        bool accepted;
    };
    // The second row shows that the header's name may be in any case and that blanks around the
    // value are dropped. The value itself must match exactly: a capitalised host, a trailing slash
    // and an origin one letter short are all refused.
    const Row rows[] = {
        {"Origin: https://verdale.example", true},
        {"origin:\thttps://verdale.example ", true},
        {"Origin: https://verdale.example.attacker.test", false},
        {"Origin: https://verdale.example:8443", false},
        {"Origin: https://verdale.example/", false},
        {"Origin: https://verdale.examples", false},
        {"Origin: https://verdale.exampl", false},
        {"Origin: http://verdale.example", false},
        {"Origin: https://VERDALE.example", false},
        {"Origin: null", false},
        {"Origin: ", false},
        {nullptr, false},
    };
    for (const Row &row : rows) {
        // A null pointer cannot serve as trace text, so the row without an Origin header gets a
        // name here.
        SCOPED_TRACE(row.originLine ? row.originLine : "no origin");
        QString request = QStringLiteral("POST /callback HTTP/1.1\r\n");
        if (row.originLine)
            request += QString::fromLatin1(row.originLine) + QStringLiteral("\r\n");
        // State and token are both good, so the origin is the only thing that can cause a refusal.
        request += QStringLiteral("\r\n") + QStringLiteral(R"({"state":"s1","refreshToken":"vum"})");
        const LoopbackAuthServer::Reply reply = server.response(request);
        EXPECT_EQ(reply.callback.has_value(), row.accepted);
        EXPECT_EQ(reply.text.startsWith("HTTP/1.1 200 OK"), row.accepted);
        // A wrong origin is answered with 403, which sets it apart from the 400 given for a bad
        // body.
        EXPECT_EQ(reply.text.startsWith("HTTP/1.1 403 Forbidden"), !row.accepted);
    }
}
