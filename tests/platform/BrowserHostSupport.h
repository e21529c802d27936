#pragma once

#include "TestSupport.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/NativeMessageReader.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <functional>

namespace stillwick::test {

inline QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline QJsonObject hostHello(const QString &executable = QStringLiteral("/usr/lib/chromium/chromium"),
                             const QString &origin = BrowserProtocol::chromiumOrigin())
{
    return {{"type", "host"},
            {"protocol", 1},
            {"origin", origin},
            {"browserExecutable", executable},
            {"browserPid", 321}};
}

inline const char *const extensionHello =
    R"({"type":"hello","protocol":1,"browser":"Chromium","version":"1.0"})";

// A native-messaging host as the app's server meets it: a local socket speaking the framing.
// With `answer` set, it replies to every request as an extension would.
class FakeHost {
public:
    explicit FakeHost(const QString &path)
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            reader.append(socket.readAll());
            for (auto result = reader.next(); result.status == NativeMessageReader::Status::message;
                 result = reader.next()) {
                received.append(result.message);
                if (answer) {
                    const QJsonObject result = answer(received.last());
                    send({{"type", "reply"},
                          {"id", received.last().value("id")},
                          {"ok", true},
                          {"result", result}});
                }
            }
        });
        socket.connectToServer(path);
        connected = socket.waitForConnected(2000);
    }
    void send(const QJsonObject &message) { socket.write(NativeMessageReader::encode(message)); }
    void sendRaw(const QByteArray &bytes) { socket.write(bytes); }
    bool closedByServer()
    {
        return waitUntil([this] { return socket.state() == QLocalSocket::UnconnectedState; });
    }

    QLocalSocket socket;
    bool connected = false;
    NativeMessageReader reader;
    QList<QJsonObject> received;
    std::function<QJsonObject(const QJsonObject &request)> answer;
};

} // namespace stillwick::test
