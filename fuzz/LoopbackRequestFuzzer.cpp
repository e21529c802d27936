// The sign-in server's request parsing on any bytes a local process could send: the framing of
// a request as its pieces arrive, then the reply to a whole request. The first byte chooses the
// size of each arriving piece.
#include "FuzzSupport.h"
#include "planner/LoopbackAuthServer.h"
#include "platform/fake/FakeClock.h"

using namespace stillwick;

namespace {

const QString allowedOrigin = QStringLiteral("https://verdale.app");
const QString expectedState = QStringLiteral("a1b2c3");

void checkReply(const LoopbackAuthServer &server, const QString &request)
{
    const LoopbackAuthServer::Reply reply = server.response(request);
    FUZZ_CHECK(reply.text.startsWith("HTTP/1.1 "), "every request is answered in HTTP");
    if (!reply.callback)
        return;
    FUZZ_CHECK(request.startsWith(QLatin1String("POST /callback")), "a callback comes only by its post");
    FUZZ_CHECK(reply.text.startsWith("HTTP/1.1 200 "), "an accepted callback is answered with success");
    FUZZ_CHECK(!reply.callback->state.isEmpty() && !reply.callback->refreshToken.isEmpty(),
               "an accepted callback has a state and a token");
    const std::optional<QString> origin =
        LoopbackAuthServer::header(QStringLiteral("Origin"), request.split(QStringLiteral("\r\n")));
    FUZZ_CHECK(origin == allowedOrigin, "a callback is taken only from the allowed origin");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quietLogs();
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0];
    const QByteArray stream = fuzz::bytes(data + 1, size - 1);

    // As the server reads: frame what has arrived after each piece until it decides.
    LoopbackAuthServer::Framing framing;
    for (qsizetype at = 0; at < stream.size() && framing.kind == LoopbackAuthServer::Framing::Kind::needMore;
         at += piece)
        framing = LoopbackAuthServer::frame(stream.left(at + piece));
    if (framing.kind != LoopbackAuthServer::Framing::Kind::complete)
        return 0;
    FUZZ_CHECK(framing.request.size() <= LoopbackAuthServer::maximumRequestBytes,
               "a request is within the limit");
    // Whatever follows a whole request does not change it.
    const LoopbackAuthServer::Framing whole = LoopbackAuthServer::frame(stream);
    FUZZ_CHECK(whole.kind == framing.kind && whole.request == framing.request,
               "a request is the same however it arrives");

    static FakeClock clock;
    static const LoopbackAuthServer withState(allowedOrigin, expectedState, clock);
    static const LoopbackAuthServer withoutState(allowedOrigin, std::nullopt, clock);
    checkReply(withoutState, framing.request);
    checkReply(withState, framing.request);
    if (const auto callback = withState.response(framing.request).callback)
        FUZZ_CHECK(callback->state == expectedState, "a callback with another state is refused");
    return 0;
}
