/*
 * Checks the two layers between browser and host: the framing of a byte stream into JSON messages,
 * and the rules a message must meet once it is read. Bytes go into the reader through append(),
 * and next() is called until it stops returning messages; finish() then tells whether the stream
 * ended part way through one. A framing error is final for its reader, so each case starts with a
 * new one. The protocol checks return an error text that is empty for a sound message, which is
 * why the tables compare isEmpty() with the expected verdict.
 */
#include "platform/linux/NativeMessageReader.h"

#include "TestSupport.h"
#include "platform/linux/BrowserProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Copies the number as it lies in memory, so 7 becomes 07 00 00 00 on a little-endian machine. It
// can announce a length that no body follows, which the oversize cases need.
QByteArray prefix(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// Takes raw bytes, so it can frame bodies that encode() cannot produce from an object, such as
// broken JSON or an array.
QByteArray frame(const QByteArray &body)
{
    return prefix(quint32(body.size())) + body;
}

// Text that is not a JSON object comes back as an empty object without complaint, so a typing
// error in a literal would quietly test {} instead.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(NativeMessageReader, ReadsMessagesWhateverTheChunking)
{
    // The second text has characters of two, three and four bytes in UTF-8. Fed one byte at a
    // time, they arrive split, and the length prefix must count bytes, not characters.
    const QByteArray stream = NativeMessageReader::encode(json(R"({"type":"hello","n":1})")) +
                              NativeMessageReader::encode(json(R"({"type":"reply","text":"ä€𝄞"})"));
    // All at once, and one byte at a time.
    for (const int chunk : {int(stream.size()), 1}) {
        NativeMessageReader reader;
        QList<QJsonObject> messages;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            // One append() can complete several messages, as it does when the whole stream comes
            // at once, so next() is called until it has none left.
            for (auto result = reader.next(); result.status == NativeMessageReader::Status::message;
                 result = reader.next())
                messages.append(result.message);
        }
        ASSERT_EQ(messages.size(), 2) << "chunk " << chunk;
        EXPECT_EQ(messages[0].value(QStringLiteral("n")).toInt(), 1);
        EXPECT_EQ(messages[1].value(QStringLiteral("text")).toString(), QString::fromUtf8("ä€𝄞"));
        // An empty text from finish() means that the stream ended on a message boundary.
        EXPECT_TRUE(reader.finish().isEmpty());
        EXPECT_EQ(reader.buffered(), 0);
    }
}

TEST(NativeMessageReader, TheLengthIsInTheMachinesByteOrder)
{
    const QByteArray framed = NativeMessageReader::encode(json(R"({"a":1})"));
    // The body {"a":1} is 7 bytes long, and the prefix does not count its own four.
    EXPECT_EQ(framed.left(4), prefix(7));
    EXPECT_EQ(framed.mid(4), QByteArray(R"({"a":1})"));
}

TEST(NativeMessageReader, RefusesBadMessagesWithAClearErrorAndStaysFailed)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *error;
    };
    // The default limit is 64 * 1024 = 65536 bytes, so 65537 is the first length refused. The
    // length 0xffffffff must be read as unsigned, since as a signed number it would be -1 and pass
    // under the limit. For the bare string, the expected start fits both the "not valid JSON" and
    // the "not a JSON object" wording.
    const QList<Case> cases = {
        {"oversized", prefix(64 * 1024 + 1) + "{", "message of 65537 bytes is over the limit of 65536 bytes"},
        {"huge prefix", prefix(0xffffffffu), "message of 4294967295 bytes is over the limit of 65536 bytes"},
        {"empty", prefix(0), "empty message"},
        {"not json", frame("{\"a\":"), "message is not valid JSON"},
        {"array", frame("[1,2]"), "message is not a JSON object"},
        {"text", frame("\"hi\""), "message is not"},
        {"bad utf-8", frame("{\"a\":\"\xff\xfe\"}"), "message is not valid JSON"},
        {"trailing garbage", frame("{} x"), "message is not valid JSON"},
    };
    for (const Case &c : cases) {
        NativeMessageReader reader;
        reader.append(c.bytes);
        const NativeMessageReader::Result result = reader.next();
        EXPECT_EQ(result.status, NativeMessageReader::Status::error) << c.name;
        EXPECT_TRUE(result.error.startsWith(QLatin1String(c.error)))
            << c.name << ": " << result.error.toStdString();
        // Nothing more is taken from a stream once it has gone wrong.
        reader.append(NativeMessageReader::encode(json("{}")));
        // The message just added is sound in itself, so this error can only come from the earlier
        // failure.
        EXPECT_EQ(reader.next().status, NativeMessageReader::Status::error) << c.name;
        EXPECT_EQ(reader.buffered(), 0) << c.name;
    }
}

TEST(NativeMessageReader, AnOversizedMessageIsRefusedBeforeItsBodyArrives)
{
    // The argument is the longest body accepted, in bytes. The prefix alone announces 101, which
    // is enough to refuse the message.
    NativeMessageReader reader(100);
    reader.append(prefix(101));
    EXPECT_EQ(reader.next().status, NativeMessageReader::Status::error);
    // The body that follows a refused prefix is dropped, so a sender cannot make the reader store
    // it.
    reader.append(QByteArray(101, 'x'));
    EXPECT_EQ(reader.buffered(), 0);

    // The body {"a":"b"} is exactly 9 bytes: the limit itself is allowed, and the prefix does not
    // count towards it.
    NativeMessageReader exact(9);
    exact.append(frame(R"({"a":"b"})"));
    EXPECT_EQ(exact.next().status, NativeMessageReader::Status::message);
}

TEST(NativeMessageReader, AStreamEndingInsideAMessageIsTruncated)
{
    const QByteArray whole = NativeMessageReader::encode(json(R"({"type":"hello"})"));
    struct Case {
        qsizetype keep;
        const char *error;
    };
    // The framed message is 4 + 16 = 20 bytes. Keeping 2 cuts the prefix; keeping 10 leaves the
    // prefix and 10 - 4 = 6 bytes of the body.
    for (const Case &c : {Case{2, "stream ended inside a length prefix (2 of 4 bytes)"},
                          Case{10, "stream ended inside a message (6 of 16 bytes)"}}) {
        NativeMessageReader reader;
        reader.append(whole.left(c.keep));
        // A cut message is no error yet, as more bytes could still come; finish() is what declares
        // the stream over.
        EXPECT_EQ(reader.next().status, NativeMessageReader::Status::needMore);
        EXPECT_EQ(reader.finish(), QString::fromLatin1(c.error));
    }
}

TEST(BrowserProtocol, ChecksMessagesFromTheExtension)
{
    struct Case {
        const char *message;
        bool sound;
    };
    // Unknown extra fields are accepted, but another protocol number is not. A reply needs a whole
    // id of at least 1 and a boolean "ok", then an object as "result" on success or an "error" on
    // failure. The type "frontTab" is a request, so it is refused in this direction.
    const QList<Case> cases = {
        {R"({"type":"hello","protocol":1,"browser":"Chromium","version":"1.0"})", true},
        {R"({"type":"hello","protocol":1,"browser":"Chromium","version":"1.0","extra":[1]})", true},
        {R"({"type":"hello","protocol":2,"browser":"Chromium","version":"1.0"})", false},
        {R"({"type":"hello","protocol":1,"browser":"","version":"1.0"})", false},
        {R"({"type":"hello","protocol":1,"browser":7,"version":"1.0"})", false},
        {R"({"type":"reply","id":3,"ok":true,"result":{}})", true},
        {R"({"type":"reply","id":3,"ok":false,"error":"No tab with id: 5."})", true},
        {R"({"type":"reply","id":0,"ok":true,"result":{}})", false},
        {R"({"type":"reply","id":1.5,"ok":true,"result":{}})", false},
        {R"({"type":"reply","id":"3","ok":true,"result":{}})", false},
        {R"({"type":"reply","id":3,"ok":true,"result":"closed"})", false},
        {R"({"type":"reply","id":3,"ok":"yes","result":{}})", false},
        {R"({"type":"reply","id":3,"ok":false})", false},
        {R"({"type":"frontTab","id":3})", false},
        {R"({})", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserProtocol::checkFromExtension(json(c.message)).isEmpty(), c.sound) << c.message;

    // The name is 65 characters, one more than the limit.
    const QJsonObject longBrowser{{QStringLiteral("type"), QStringLiteral("hello")},
                                  {QStringLiteral("protocol"), 1},
                                  {QStringLiteral("browser"), QString(65, QLatin1Char('x'))},
                                  {QStringLiteral("version"), QStringLiteral("1")}};
    EXPECT_EQ(BrowserProtocol::checkFromExtension(longBrowser),
              QStringLiteral("\"browser\" is longer than 64 characters"));
}

TEST(BrowserProtocol, ChecksRequestsHostIntroductionsAndResults)
{
    EXPECT_TRUE(BrowserProtocol::checkRequest(json(R"({"id":1,"type":"frontTab"})")).isEmpty());
    // Tab ids can be large: this one is still below 2147483647, the highest signed 32-bit number.
    EXPECT_TRUE(
        BrowserProtocol::checkRequest(json(R"({"id":2,"type":"closeTab","tabId":1751129686})")).isEmpty());
    EXPECT_TRUE(
        BrowserProtocol::checkRequest(json(R"({"id":2,"type":"closeTab","tabId":3,"url":"https://a.test/"})"))
            .isEmpty());
    // "tabId" is required to close a tab, while "url" may be left out but must be text if present.
    EXPECT_FALSE(BrowserProtocol::checkRequest(json(R"({"id":2,"type":"closeTab"})")).isEmpty());
    EXPECT_FALSE(
        BrowserProtocol::checkRequest(json(R"({"id":2,"type":"closeTab","tabId":3,"url":7})")).isEmpty());
    EXPECT_FALSE(BrowserProtocol::checkRequest(json(R"({"id":2,"type":"blankTab","tabId":-1})")).isEmpty());
    EXPECT_FALSE(BrowserProtocol::checkRequest(json(R"({"id":2,"type":"openTab","url":"x"})")).isEmpty());
    EXPECT_FALSE(BrowserProtocol::checkRequest(json(R"({"type":"frontTab"})")).isEmpty());

    EXPECT_TRUE(BrowserProtocol::checkHostHello(
                    json(R"({"type":"host","protocol":1,"origin":"chrome-extension://x/"})"))
                    .isEmpty());
    // What a host might claim about its browser is no part of the introduction; it is ignored.
    EXPECT_TRUE(
        BrowserProtocol::checkHostHello(
            json(R"({"type":"host","protocol":1,"origin":"a@b","browserExecutable":"x","browserPid":-1})"))
            .isEmpty());
    EXPECT_FALSE(
        BrowserProtocol::checkHostHello(json(R"({"type":"host","protocol":1,"origin":""})")).isEmpty());
    // The extension's own hello must not pass for the host's introduction.
    EXPECT_FALSE(
        BrowserProtocol::checkHostHello(json(R"({"type":"hello","protocol":1,"browser":"x","version":"1"})"))
            .isEmpty());

    // The address before the filler has 20 characters, so the whole is 20 over the limit.
    const QString longUrl =
        QStringLiteral("https://example.com/") + QString(BrowserProtocol::maxUrlLength, QLatin1Char('a'));
    struct Case {
        const char *type;
        QJsonObject result;
        bool sound;
    };
    // With "window" false nothing else is needed; with true, "url", "tabId" and "lastTab" are,
    // though the url may be empty and "focused" may be absent. Closing a tab may end as closed or
    // blanked, but blanking one only as blanked.
    const QList<Case> results = {
        {"frontTab", json(R"({"window":false})"), true},
        {"frontTab",
         json(R"({"window":true,"url":"https://a.test/","tabId":4,"lastTab":true,"focused":false})"), true},
        {"frontTab", json(R"({"window":true,"url":"","tabId":4,"lastTab":false})"), true},
        {"frontTab", json(R"({"window":true,"url":"https://a.test/","lastTab":true})"), false},
        {"frontTab", json(R"({"window":true,"url":"https://a.test/","tabId":4,"lastTab":1})"), false},
        {"frontTab",
         QJsonObject{{QStringLiteral("window"), true},
                     {QStringLiteral("url"), longUrl},
                     {QStringLiteral("tabId"), 4},
                     {QStringLiteral("lastTab"), false}},
         false},
        {"frontTab", json(R"({})"), false},
        {"closeTab", json(R"({"outcome":"closed"})"), true},
        {"closeTab", json(R"({"outcome":"blanked"})"), true},
        {"closeTab", json(R"({"outcome":"gone"})"), false},
        {"blankTab", json(R"({"outcome":"closed"})"), false},
        {"blankTab", json(R"({"outcome":"blanked"})"), true},
        {"openTab", json(R"({"outcome":"opened"})"), false},
    };
    // A reply does not repeat its request's type, so the caller has to supply it. The printed
    // result is cut to 80 bytes to keep the long url out of the output.
    for (const Case &c : results)
        EXPECT_EQ(BrowserProtocol::checkResult(QString::fromLatin1(c.type), c.result).isEmpty(), c.sound)
            << c.type << " " << QJsonDocument(c.result).toJson().left(80).toStdString();
}
