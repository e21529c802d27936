// The native-messaging frame reader on any stream, and the protocol checks on every message it
// gives. The first two bytes choose how the stream arrives (the size of each read) and the
// reader's limit; the stream read whole and read in pieces must give the same messages and end
// the same way.
#include "FuzzSupport.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/NativeMessageReader.h"

#include <QList>

using namespace stillwick;

namespace {

struct Outcome {
    QList<QJsonObject> messages;
    QString error;
    QString ending;
};

Outcome read(const QByteArray &stream, qsizetype piece, qsizetype limit)
{
    NativeMessageReader reader(limit);
    Outcome outcome;
    for (qsizetype at = 0; at < stream.size() && outcome.error.isEmpty(); at += piece) {
        reader.append(stream.mid(at, piece));
        for (;;) {
            const NativeMessageReader::Result result = reader.next();
            if (result.status == NativeMessageReader::Status::needMore)
                break;
            if (result.status == NativeMessageReader::Status::error) {
                FUZZ_CHECK(!result.error.isEmpty(), "an error says why");
                FUZZ_CHECK(reader.next().error == result.error, "an error is for good");
                outcome.error = result.error;
                break;
            }
            outcome.messages.append(result.message);
        }
    }
    outcome.ending = reader.finish();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quietLogs();
    if (size < 2)
        return 0;
    const qsizetype piece = 1 + data[0];
    const qsizetype limit = data[1] == 0 ? NativeMessageReader::defaultLimit : qsizetype(data[1]) * 16;
    const QByteArray stream = fuzz::bytes(data + 2, size - 2);

    const Outcome whole = read(stream, qMax<qsizetype>(stream.size(), 1), limit);
    const Outcome inPieces = read(stream, piece, limit);
    FUZZ_CHECK(whole.messages == inPieces.messages, "the same messages however the stream arrives");
    FUZZ_CHECK(whole.error == inPieces.error, "the same error however the stream arrives");
    FUZZ_CHECK(whole.ending == inPieces.ending, "the same end however the stream arrives");

    for (const QJsonObject &message : whole.messages) {
        // What the app and the host check before using a message; none may trip on it.
        BrowserProtocol::checkFromExtension(message);
        BrowserProtocol::checkRequest(message);
        BrowserProtocol::checkHostHello(message);
        const QJsonObject result = message.value(QStringLiteral("result")).toObject();
        for (const char *type : {"frontTab", "closeTab", "blankTab"})
            BrowserProtocol::checkResult(QLatin1String(type), result);

        // Our own framing of a message reads back as that message.
        const QByteArray framed = NativeMessageReader::encode(message);
        NativeMessageReader again(framed.size());
        again.append(framed);
        const NativeMessageReader::Result reread = again.next();
        FUZZ_CHECK(reread.status == NativeMessageReader::Status::message && reread.message == message,
                   "a message framed again reads back");
    }
    return 0;
}
