#pragma once

#include "TestSupport.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/NativeMessageReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <functional>

namespace stillwick::test {

inline QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline QJsonObject hostHello(const QString &origin = BrowserProtocol::chromiumOrigin())
{
    return {{QStringLiteral("type"), QStringLiteral("host")},
            {QStringLiteral("protocol"), 1},
            {QStringLiteral("origin"), origin}};
}

// A process table of our own, for a server that reads its peers' browsers from it: the hosts
// a test plays are all this process, so the table tells which browser started this process.
class FakeProcessTable {
public:
    QString root() const { return m_dir.path(); }

    // Hosts connecting from now on were started by the browser running `executable`.
    void browserIs(const QString &executable, qint64 browserPid = 321)
    {
        const QString own = root() + QStringLiteral("/%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(own);
        writeFile(own + QStringLiteral("/status"),
                  "Name:\ttests\nState:\tR (running)\nPPid:\t" + QByteArray::number(browserPid) + "\n");
        const QString browser = root() + QStringLiteral("/%1").arg(browserPid);
        QDir().mkpath(browser);
        QFile::remove(browser + QStringLiteral("/exe"));
        QFile::link(executable, browser + QStringLiteral("/exe"));
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/proc-XXXXXX")};
};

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
                    const QJsonObject reply = answer(received.last());
                    send({{QStringLiteral("type"), QStringLiteral("reply")},
                          {QStringLiteral("id"), received.last().value(QStringLiteral("id"))},
                          {QStringLiteral("ok"), true},
                          {QStringLiteral("result"), reply}});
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
