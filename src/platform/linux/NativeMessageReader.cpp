/*
 * Splits a byte stream into length-prefixed JSON messages and builds such frames for sending.
 * append() collects bytes in whatever pieces they arrive, and next() takes off one whole frame per
 * call, so callers repeat it until needMore. The first error is final: it is stored in m_error and
 * the reader accepts nothing more.
 */
#include "NativeMessageReader.h"

#include "platform/JsonText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cstring>

namespace stillwick {
namespace {

constexpr qsizetype prefixSize = sizeof(quint32);

} // namespace

NativeMessageReader::NativeMessageReader(qsizetype limit) : m_limit(limit) {}

// The prefix counts the body only: an empty object is the 2 bytes "{}", so the prefix holds 2 and
// the frame is 6 bytes long.
QByteArray NativeMessageReader::encode(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const quint32 length = quint32(body.size());
    QByteArray framed(prefixSize, Qt::Uninitialized);
    std::memcpy(framed.data(), &length, prefixSize);
    return framed + body;
}

void NativeMessageReader::append(const QByteArray &bytes)
{
    if (!hasFailed())
        m_buffer.append(bytes);
}

NativeMessageReader::Result NativeMessageReader::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    // Without a trusted frame boundary the remaining bytes cannot be split into messages, so they
    // are dropped.
    m_buffer.clear();
    return {Status::error, {}, m_error};
}

NativeMessageReader::Result NativeMessageReader::next()
{
    if (hasFailed())
        return {Status::error, {}, m_error};
    if (m_buffer.size() < prefixSize)
        return {};
    quint32 length = 0;
    // Copied rather than cast, since the buffer need not be aligned for a quint32.
    std::memcpy(&length, m_buffer.constData(), prefixSize);
    // Judged on the prefix alone, so an oversized message is refused before it is buffered.
    if (qint64(length) > qint64(m_limit))
        return fail(
            QStringLiteral("message of %1 bytes is over the limit of %2 bytes").arg(length).arg(m_limit));
    if (length == 0)
        return fail(QStringLiteral("empty message"));
    // A prefix of 10 needs 14 buffered bytes; with 13 the buffer is left untouched for the next
    // call.
    if (m_buffer.size() < prefixSize + qsizetype(length))
        return {};

    const QByteArray body = m_buffer.mid(prefixSize, length);
    m_buffer.remove(0, prefixSize + length);
    QJsonParseError parseError;
    const QJsonDocument document = JsonText::parse(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("message is not valid JSON (%1 at byte %2)")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    if (!document.isObject())
        return fail(QStringLiteral("message is not a JSON object"));
    return {Status::message, document.object(), {}};
}

QString NativeMessageReader::finish() const
{
    if (hasFailed())
        return m_error;
    if (m_buffer.isEmpty())
        return {};
    // Expects next() to have taken all whole messages first. With 7 bytes left and a prefix of 10,
    // the text below says 3 of 10 bytes.
    if (m_buffer.size() < prefixSize)
        return QStringLiteral("stream ended inside a length prefix (%1 of 4 bytes)").arg(m_buffer.size());
    quint32 length = 0;
    std::memcpy(&length, m_buffer.constData(), prefixSize);
    return QStringLiteral("stream ended inside a message (%1 of %2 bytes)")
        .arg(m_buffer.size() - prefixSize)
        .arg(length);
}

} // namespace stillwick
