/*
 * Serves small web pages over loopback HTTP and runs Chromium and Firefox as child processes that
 * a test can steer. Both browsers start along the same path: files go into the temporary profile,
 * the process is launched, and a port file in that profile tells where to reach it. From then on
 * Chromium takes one HTTP request per operation, while Firefox keeps one socket open and pairs
 * replies with commands by id. The tab and handle methods therefore need a start() that returned
 * true. The waits have time limits, and a browser that exits early ends the wait for its port
 * file.
 */
#include "BrowserDrivers.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>

namespace stillwick::test {
namespace {

constexpr int startTimeoutMs = 30000;

// Keeps the last 2000 bytes, so the text may begin in the middle of a line. Both browsers merge
// their channels, which puts standard error into the standard output part. Reading uses the output
// up: a second call gives only what was written since.
QString lastLines(QProcess &process)
{
    const QByteArray output = process.readAllStandardError() + process.readAllStandardOutput();
    return QString::fromLocal8Bit(output.right(2000));
}

} // namespace

// ---- pages

bool HttpPages::start()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied until it gives null.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    // No port is named, so the system picks a free one. url() reads it back from the server, which
    // is why url() is of use only after start().
    return m_server.listen(QHostAddress::LocalHost);
}

QString HttpPages::url(const QString &host, const QString &path) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path);
}

void HttpPages::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // A request may arrive in several pieces. What has come so far is kept as a property of
        // the socket, so connections open at the same time do not mix their bytes.
        const QByteArray data = socket->property("data").toByteArray() + socket->readAll();
        socket->setProperty("data", data);
        // Nothing is answered before the blank line that ends the headers. The "answered" mark
        // keeps bytes that arrive later from causing a second response.
        if (!data.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. "GET /a HTTP/1.1" becomes three parts, of which the second, "/a", is the path.
        const QList<QByteArray> lines = data.left(data.indexOf("\r\n\r\n")).split('\n');
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        QByteArray host;
        for (const QByteArray &line : lines) {
            // Header names are case-insensitive, so the name is compared in lower case. The value
            // keeps its port: requested() then holds entries such as "blocked.test:40123/a".
            if (line.toLower().startsWith("host:"))
                host = line.mid(5).trimmed();
        }
        const QByteArray path = request.size() >= 2 ? request.at(1) : QByteArray("/");
        m_requested.append(QString::fromLatin1(host + path));
        const QByteArray body =
            "<!doctype html><title>" + host + path + "</title><p>" + host + path + "</p>\n";
        socket->setProperty("answered", true);
        // no-store makes the browser ask again on a repeated visit, so that visit shows up in
        // m_requested too. Content-Length counts bytes, which is what size() gives for a
        // QByteArray.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
            "Connection: close\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // disconnectFromHost() first sends what is still waiting to be written, so the page is not
        // cut off.
        socket->disconnectFromHost();
    });
}

// ---- Chromium

Chromium::~Chromium()
{
    stop();
}

bool Chromium::start(const QString &firstUrl, const QString &extensionDir, const QJsonObject &hostManifest,
                     QString *error)
{
    // Chromium finds a native messaging host by a file named after it, so the manifest's own
    // "name" value is also the file name. The file is in place before the browser starts.
    const QString hosts = m_profile.path() + QStringLiteral("/NativeMessagingHosts");
    QDir().mkpath(hosts);
    writeFile(hosts + QLatin1Char('/') + hostManifest.value(QLatin1String("name")).toString() +
                  QStringLiteral(".json"),
              QJsonDocument(hostManifest).toJson());
    // The DevTools endpoint is on this machine, so requests go to it directly, whatever proxy the
    // system has set.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{
        QStringLiteral("--headless=new"),
        QStringLiteral("--no-sandbox"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-quic"),
        QStringLiteral("--user-data-dir=") + m_profile.path(),
        QStringLiteral("--remote-debugging-port=0"),
        QStringLiteral("--host-resolver-rules=MAP blocked.test 127.0.0.1, MAP allowed.test 127.0.0.1")};
    if (!extensionDir.isEmpty())
        arguments.append(QStringLiteral("--load-extension=") + extensionDir);
    arguments.append(firstUrl);
    m_process.start(QStringLiteral("/usr/lib/chromium/chromium"), arguments);
    if (!m_process.waitForStarted(startTimeoutMs)) {
        *error = QStringLiteral("chromium did not start: ") + m_process.errorString();
        return false;
    }
    // Chromium writes the DevTools port it chose to this file.
    const QString portFile = m_profile.path() + QStringLiteral("/DevToolsActivePort");
    // The wait also ends when the process exits, so a crash at startup does not cost the full 30
    // seconds. That makes the state check after it necessary: waitUntil() succeeding does not yet
    // mean there is a port.
    if (!waitUntil([&] { return !readFile(portFile).isEmpty() || m_process.state() == QProcess::NotRunning; },
                   startTimeoutMs) ||
        m_process.state() == QProcess::NotRunning) {
        *error = QStringLiteral("chromium gave no DevTools port: ") + lastLines(m_process);
        return false;
    }
    // The port is on the first line of the file. toUShort() gives 0 for text that is not a port
    // number, and 0 counts as a failed start.
    m_port = readFile(portFile).split('\n').first().toUShort();
    return m_port != 0;
}

void Chromium::stop()
{
    stopProcess(m_process, 10000);
}

// Gives nothing when the request fails or takes longer than 10 seconds. An empty body is still an
// answer, which is why close() and activate() test has_value() and not the content.
std::optional<QByteArray> Chromium::devtools(const QByteArray &verb, const QString &path)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    QNetworkReply *reply = m_network.sendCustomRequest(request, verb);
    const bool finished = waitUntil([reply] { return reply->isFinished(); }, 10000);
    std::optional<QByteArray> body;
    if (finished && reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    reply->deleteLater();
    return body;
}

QList<Chromium::Tab> Chromium::tabs()
{
    QList<Tab> tabs;
    const std::optional<QByteArray> list = devtools("GET", QStringLiteral("/json/list"));
    // A failed request looks the same to the caller as a browser without tabs: an empty list.
    if (!list)
        return tabs;
    for (const QJsonValue &target : QJsonDocument::fromJson(*list).array()) {
        const QJsonObject object = target.toObject();
        // The list can also name targets that are not tabs, such as an extension's service worker;
        // "page" keeps those out.
        if (object.value(QLatin1String("type")).toString() == QLatin1String("page"))
            tabs.append({object.value(QLatin1String("id")).toString(),
                         object.value(QLatin1String("url")).toString()});
    }
    return tabs;
}

std::optional<Chromium::Tab> Chromium::open(const QString &url)
{
    const std::optional<QByteArray> created = devtools("PUT", QStringLiteral("/json/new?") + url);
    if (!created)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*created).object();
    // The address is the one asked for, not one read back from the browser. tabs() gives the
    // address the browser reports.
    return Tab{object.value(QLatin1String("id")).toString(), url};
}

bool Chromium::close(const QString &id)
{
    return devtools("GET", QStringLiteral("/json/close/") + id).has_value();
}

bool Chromium::activate(const QString &id)
{
    return devtools("GET", QStringLiteral("/json/activate/") + id).has_value();
}

// ---- Firefox

Firefox::~Firefox()
{
    stop();
}

bool Firefox::start(const QString &firstUrl, QString *error)
{
    // Quiet, offline-minded preferences; the two test names resolve to this machine, and
    // Marionette picks a free port and writes it into the profile.
    const QByteArray prefs = R"(user_pref("marionette.port", 0);
user_pref("network.dns.localDomains", "blocked.test,allowed.test");
user_pref("network.dns.disableIPv6", true);
user_pref("network.proxy.type", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.warnOnQuit", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
)";
    // Firefox reads user.js while starting, so it has to be written before the process is
    // launched.
    writeFile(m_profile.path() + QStringLiteral("/user.js"), prefs);
    // Setting an environment replaces the inherited one, so it begins as a copy of this process's
    // own and gains one variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MOZ_HEADLESS"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("firefox-esr"),
                    {QStringLiteral("--headless"), QStringLiteral("--marionette"),
                     QStringLiteral("--no-remote"), QStringLiteral("--profile"), m_profile.path(), firstUrl});
    if (!m_process.waitForStarted(startTimeoutMs)) {
        *error = QStringLiteral("firefox-esr did not start: ") + m_process.errorString();
        return false;
    }
    const QString portFile = m_profile.path() + QStringLiteral("/MarionetteActivePort");
    if (!waitUntil([&] { return !readFile(portFile).isEmpty() || m_process.state() == QProcess::NotRunning; },
                   startTimeoutMs) ||
        m_process.state() == QProcess::NotRunning) {
        *error = QStringLiteral("firefox-esr gave no Marionette port: ") + lastLines(m_process);
        return false;
    }
    m_marionette.connectToHost(QHostAddress::LocalHost, readFile(portFile).trimmed().toUShort());
    if (!m_marionette.waitForConnected(10000)) {
        *error = QStringLiteral("cannot reach Marionette: ") + m_marionette.errorString();
        return false;
    }
    // The greeting has no id; then a session.
    if (!readReply(0, error))
        return false;
    return command(QStringLiteral("WebDriver:NewSession"), {}, error).has_value();
}

void Firefox::stop()
{
    m_marionette.abort();
    stopProcess(m_process, 10000);
}

// Takes messages off the front of m_buffer until the wanted one comes. Id 0 stands for the
// greeting and accepts the next message whatever it holds, so command ids start at 1. On failure
// the result is empty, and the reason goes into `error` unless that is null.
std::optional<QJsonValue> Firefox::readReply(int id, QString *error)
{
    // Marionette frames each message as "<length>:<json>".
    while (true) {
        const qsizetype colon = m_buffer.indexOf(':');
        if (colon > 0) {
            // For 18:[1,5,null,{"a":1}] the colon is at 2 and the length is 18, so 2 + 1 + 18 = 21
            // bytes must be there before the message is taken. Colons inside the JSON do no harm,
            // because whole frames are removed and the buffer begins at a length again.
            const qsizetype length = m_buffer.left(colon).toLongLong();
            if (m_buffer.size() >= colon + 1 + length) {
                const QJsonDocument message = QJsonDocument::fromJson(m_buffer.mid(colon + 1, length));
                m_buffer.remove(0, colon + 1 + length);
                if (id == 0)
                    return QJsonValue(message.object());
                const QJsonArray reply = message.array();
                // A reply is an array of type, id, error and result. One with another id, such as
                // a late answer to a command that timed out, is dropped.
                if (reply.size() == 4 && reply.at(1).toInt() == id) {
                    if (!reply.at(2).isNull()) {
                        if (error)
                            *error = QString::fromUtf8(
                                QJsonDocument(reply.at(2).toObject()).toJson(QJsonDocument::Compact));
                        return std::nullopt;
                    }
                    return reply.at(3);
                }
                // The buffer may already hold the next message, so it is looked at again before
                // any waiting.
                continue;
            }
        }
        // Reached only without a whole message in the buffer. Bytes that came in before the
        // connection closed still count, so the second test asks for bytes and not for the state.
        if (!waitUntil(
                [this] {
                    return m_marionette.bytesAvailable() > 0 ||
                           m_marionette.state() != QTcpSocket::ConnectedState;
                },
                30000) ||
            m_marionette.bytesAvailable() == 0) {
            if (error)
                *error = QStringLiteral("Marionette did not answer");
            return std::nullopt;
        }
        m_buffer.append(m_marionette.readAll());
    }
}

std::optional<QJsonValue> Firefox::command(const QString &name, const QJsonObject &parameters, QString *error)
{
    const int id = m_nextId++;
    const QByteArray body = QJsonDocument(QJsonArray{0, id, name, parameters}).toJson(QJsonDocument::Compact);
    // The length is that of the UTF-8 bytes, not of characters, so names outside ASCII are framed
    // correctly.
    m_marionette.write(QByteArray::number(body.size()) + ':' + body);
    return readReply(id, error);
}

QStringList Firefox::handles()
{
    QStringList handles;
    const std::optional<QJsonValue> result = command(QStringLiteral("WebDriver:GetWindowHandles"));
    if (result) {
        for (const QJsonValue &handle : result->toArray())
            handles.append(handle.toString());
    }
    return handles;
}

QString Firefox::urlOf(const QString &handle)
{
    // The address can only be asked of the current tab, so this switches first and, with focus,
    // also brings the tab to the front. A failure at either step gives an empty string.
    if (!command(QStringLiteral("WebDriver:SwitchToWindow"),
                 {{QStringLiteral("handle"), handle}, {QStringLiteral("focus"), true}}))
        return {};
    const std::optional<QJsonValue> url = command(QStringLiteral("WebDriver:GetCurrentURL"));
    return url ? url->toObject().value(QLatin1String("value")).toString() : QString();
}

QString Firefox::newTab()
{
    const std::optional<QJsonValue> created =
        command(QStringLiteral("WebDriver:NewWindow"),
                {{QStringLiteral("type"), QStringLiteral("tab")}, {QStringLiteral("focus"), true}});
    if (!created)
        return {};
    const QString handle = created->toObject().value(QLatin1String("handle")).toString();
    // WebDriver:NewWindow opens the tab but leaves later commands aimed at the old one; this
    // switch makes the new tab the current one.
    command(QStringLiteral("WebDriver:SwitchToWindow"),
            {{QStringLiteral("handle"), handle}, {QStringLiteral("focus"), true}});
    return handle;
}

} // namespace stillwick::test
