#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <optional>

// What the end-to-end browser tests drive: web pages on 127.0.0.1 and real browsers, each
// started with a profile of its own and stopped by the test.
namespace stillwick::test {

// Answers every GET on 127.0.0.1 with a small page naming the host and path asked for.
class HttpPages : public QObject {
    Q_OBJECT
public:
    bool start();
    QString url(const QString &host, const QString &path) const;
    QStringList requested() const { return m_requested; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QStringList m_requested;
};

// Headless Chromium with our unpacked extension (none when the folder given is empty), a
// temporary profile whose NativeMessagingHosts/ holds our host manifest, and the DevTools HTTP
// endpoint on 127.0.0.1, through which the test opens, lists and closes tabs.
class Chromium {
public:
    struct Tab {
        QString id;
        QString url;
    };

    ~Chromium();
    bool start(const QString &firstUrl, const QString &extensionDir, const QJsonObject &hostManifest,
               QString *error);
    void stop();
    // The browser's own process (0 when it does not run).
    qint64 processId() const { return m_process.processId(); }

    QList<Tab> tabs();
    std::optional<Tab> open(const QString &url);
    bool close(const QString &id);
    // Brings the tab to the front of its window.
    bool activate(const QString &id);

private:
    std::optional<QByteArray> devtools(const QByteArray &verb, const QString &path);

    QProcess m_process;
    QTemporaryDir m_profile;
    quint16 m_port = 0;
    QNetworkAccessManager m_network;
};

// Headless Firefox ESR with a temporary profile, driven through Marionette: our extension is
// installed as a temporary add-on, tabs are opened, switched, navigated and closed.
class Firefox {
public:
    ~Firefox();
    bool start(const QString &firstUrl, QString *error);
    void stop();

    // The result of a Marionette command, or nothing with the error in `error`.
    std::optional<QJsonValue> command(const QString &name, const QJsonObject &parameters = {},
                                      QString *error = nullptr);
    QStringList handles();
    // The address shown in a tab (switches to it).
    QString urlOf(const QString &handle);
    // Opens a tab in front and switches to it; answers its handle.
    QString newTab();

private:
    std::optional<QJsonValue> readReply(int id, QString *error);

    QProcess m_process;
    QTemporaryDir m_profile;
    QTcpSocket m_marionette;
    QByteArray m_buffer;
    int m_nextId = 1;
};

} // namespace stillwick::test
