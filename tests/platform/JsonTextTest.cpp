#include "platform/JsonText.h"

#include "platform/Defaults.h"
#include "platform/linux/NativeMessageReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

const QString bom(QChar(0xFEFF));

} // namespace

TEST(JsonText, ATextValueBeginningWithAByteOrderMarkKeepsIt)
{
    struct Case {
        QByteArray json;
        QString first; // the first element of the array; empty when the text does not parse
    };
    const Case cases[] = {
        {"[\"\xEF\xBB\xBFvideo.example\"]", bom + QStringLiteral("video.example")},
        {"[\"video\xEF\xBB\xBF.example\"]", QStringLiteral("video") + bom + QStringLiteral(".example")},
        {"[\"\xEF\xBB\xBF\xEF\xBB\xBF\"]", bom + bom},
        {"[\"\\ufeffa\"]", bom + QStringLiteral("a")},
        {"\xEF\xBB\xBF[\"a\"]", QStringLiteral("a")}, // a mark before the document is no text
        {"[\xEF\xBB\xBF\"a\"]", QString()},           // nor is one between values
    };
    for (const Case &c : cases) {
        QJsonParseError error;
        const QJsonDocument document = JsonText::parse(c.json, &error);
        if (c.first.isEmpty()) {
            EXPECT_NE(error.error, QJsonParseError::NoError) << c.json.toHex().constData();
            EXPECT_EQ(error.offset, 1) << "the offset is the given text's";
        } else {
            EXPECT_EQ(error.error, QJsonParseError::NoError) << c.json.toHex().constData();
            EXPECT_EQ(document.array().at(0).toString(), c.first) << c.json.toHex().constData();
        }
    }
}

// Where texts come from files and from the browser, they read back as they were written.
TEST(JsonText, StoredAndReceivedTextsKeepALeadingByteOrderMark)
{
    QTemporaryDir dir;
    const QString site = bom + QStringLiteral("video.example");
    ASSERT_TRUE(Defaults(dir.path(), QStringLiteral("suite")).set(QStringLiteral("site"), site).ok());
    EXPECT_EQ(Defaults(dir.path(), QStringLiteral("suite")).stringValue(QStringLiteral("site")), site);

    NativeMessageReader reader;
    reader.append(NativeMessageReader::encode({{QStringLiteral("url"), site}}));
    const NativeMessageReader::Result result = reader.next();
    ASSERT_EQ(result.status, NativeMessageReader::Status::message);
    EXPECT_EQ(result.message.value(QStringLiteral("url")).toString(), site);
}
