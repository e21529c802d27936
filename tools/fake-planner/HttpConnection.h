#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpSocket;

// One HTTP/1.1 request read from a socket (head, then Content-Length bytes), answered once,
// then closed.
struct HttpRequest {
    QString method;
    QString target; // path and query as sent
    QString path;   // still percent-encoded
    QString query;
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;
};

class HttpConnection final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumRequestBytes = 4 * 1024 * 1024;

    explicit HttpConnection(QTcpSocket *socket, QObject *parent = nullptr);

    void reply(int status, const QByteArray &body, const QByteArray &contentType = "application/json",
               const QMap<QByteArray, QByteArray> &extraHeaders = {});
    // Closes without a word, like a connection that drops.
    void drop();

Q_SIGNALS:
    void requestReady(const HttpRequest &request);

private:
    void read();

    QTcpSocket *m_socket;
    QByteArray m_buffer;
    bool m_done = false;
};
