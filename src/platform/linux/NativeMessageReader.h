#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace stillwick {

// The framing of native messaging: each message is a JSON object in UTF-8, preceded by its
// length as a 32-bit number in the machine's byte order. The browser and our host speak it on
// standard input and output, and the host and the app speak it on their local socket.
class NativeMessageReader {
public:
    // Far above what the extension and the app ever send (a request is a few dozen bytes, a
    // reply carries one address of at most 8 KiB), far below what would strain memory.
    static constexpr qsizetype defaultLimit = 64 * 1024;

    explicit NativeMessageReader(qsizetype limit = defaultLimit);

    // The message with its length prefix.
    static QByteArray encode(const QJsonObject &message);

    // Adds bytes read from the stream. Ignored once the stream has failed.
    void append(const QByteArray &bytes);

    enum class Status { message, needMore, error };
    struct Result {
        Status status = Status::needMore;
        QJsonObject message;
        QString error;
    };
    // The next complete message, needMore until one has fully arrived, or the error that
    // ends the stream. After an error every call answers that error again.
    Result next();

    // At the end of the stream: the error when it ended inside a message, else empty.
    QString finish() const;

    bool hasFailed() const { return !m_error.isEmpty(); }
    // Bytes received and not yet taken as a message.
    qsizetype buffered() const { return m_buffer.size(); }

private:
    Result fail(const QString &error);

    qsizetype m_limit;
    QByteArray m_buffer;
    QString m_error;
};

} // namespace stillwick
