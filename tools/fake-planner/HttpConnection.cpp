/*
 * Reads one HTTP request from a socket, hands it on, then writes one answer and closes. Bytes
 * gather in a buffer as they arrive, and each arrival parses that buffer afresh until the head and
 * the announced body are both there. Then requestReady goes out, and whoever receives it answers
 * through reply or drop. A single done flag, set by all three paths, makes later bytes ignored, so
 * a connection is never reused for a second request.
 */
#include "HttpConnection.h"

#include <QTcpSocket>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Codes not listed still give a well-formed status line: 418 is sent as "HTTP/1.1 418
        // Status".
        return "Status";
    }
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    // The socket becomes a child, so it is deleted along with the connection once the disconnect
    // has been handled.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::read);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void HttpConnection::read()
{
    if (m_done)
        return;
    m_buffer += m_socket->readAll();
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_buffer.size() > maximumRequestBytes)
            reply(413, R"({"error":"too large"})");
        return;
    }
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    HttpRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
        reply(400, R"({"error":"bad request line"})");
        return;
    }
    request.method = QString::fromLatin1(requestLine[0]);
    request.target = QString::fromUtf8(requestLine[1]);
    const qsizetype question = request.target.indexOf(QLatin1Char('?'));
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QString() : request.target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before the colon are skipped. Names are lowered so that lookups
        // such as "content-length" match any spelling, and a repeated header keeps its last value.
        if (colon > 0)
            request.headers.insert(QString::fromLatin1(line.left(colon)).toLower(),
                                   QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    const qint64 length =
        request.headers.value(QStringLiteral("content-length"), QStringLiteral("0")).toLongLong();
    if (length < 0 || headEnd + 4 + length > maximumRequestBytes) {
        reply(413, R"({"error":"too large"})");
        return;
    }
    // With the blank line found at offset 100 and a Content-Length of 20, the request is complete
    // at 124 bytes. Until then nothing is kept but the buffer.
    if (m_buffer.size() < headEnd + 4 + length)
        return;
    request.body = m_buffer.mid(headEnd + 4, length);
    // Set before the signal, because a receiver may answer later while more bytes come in.
    m_done = true;
    Q_EMIT requestReady(request);
}

void HttpConnection::reply(int status, const QByteArray &body, const QByteArray &contentType,
                           const QMap<QByteArray, QByteArray> &extraHeaders)
{
    m_done = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!body.isEmpty() || status != 204)
        head += "Content-Type: " + contentType + "\r\n";
    for (auto it = extraHeaders.cbegin(); it != extraHeaders.cend(); ++it)
        head += it.key() + ": " + it.value() + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    m_socket->write(head + body);
    // Closes only after the pending bytes are written, whereas the abort in drop discards them.
    m_socket->disconnectFromHost();
}

void HttpConnection::drop()
{
    m_done = true;
    m_socket->abort();
    deleteLater();
}
