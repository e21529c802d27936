/*
 * Runs the fake planner as a child process, learns its port from what it prints, and offers
 * blocking calls to it. The constructor must find the port before anything else can work, so a
 * test checks isRunning() first. Traffic goes through request(), which waits until the reply has
 * finished; control() wraps it for the paths under /_control/, and the helpers that seed data,
 * queue answers and read back requests or state build on that. configure() points the app's own
 * settings at the same address, so that the app and the test talk to one fake.
 */
#pragma once

#include "TestSupport.h"
#include "planner/VerdaleConfig.h"
#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

namespace stillwick::test {

// tools/fake-planner started for one test on a free port of 127.0.0.1, with blocking helpers
// for its control requests.
class FakePlannerProcess {
public:
    // Used both in configure() and in the query of signInDirectly(), so the app and the helper
    // present the same key.
    static constexpr const char *apiKey = "fake-api-key";
    static constexpr const char *email = "ada@example.com";
    static constexpr const char *password = "correct horse";
    // A second account (uid-2) beside the default one (uid-1), for tests that change accounts.
    static constexpr const char *otherEmail = "bea@example.com";
    static constexpr const char *otherPassword = "battery staple";

    // Both accounts, in that order.
    static QStringList twoAccounts()
    {
        return {QStringLiteral("--user"),
                QString::fromLatin1(email) + QLatin1Char(':') + QLatin1String(password),
                QStringLiteral("--user"),
                QString::fromLatin1(otherEmail) + QLatin1Char(':') + QLatin1String(otherPassword)};
    }

    // Does not throw when the program cannot be started or prints no address: the port then stays
    // 0 and isRunning() returns false.
    explicit FakePlannerProcess(QStringList arguments = {})
    {
        m_process.setProgram(QStringLiteral(STILLWICK_FAKE_PLANNER));
        // Port 0 asks for a free port, so fakes running side by side do not collide. The caller's
        // arguments follow the fixed ones.
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        m_process.start();
        // Waits for a whole line, as output may arrive in pieces: a port 41873 cut off after "41"
        // would otherwise be read as port 41. A process that ends early also ends the wait.
        const bool ready = waitUntil([&] {
            m_output += m_process.readAllStandardOutput();
            return m_output.contains('\n') || m_process.state() == QProcess::NotRunning;
        });
        const auto match =
            QRegularExpression(QStringLiteral(R"(127\.0\.0\.1:(\d+))")).match(QString::fromUtf8(m_output));
        // A number too large for a port, such as 70000, makes toUShort return 0, which counts as
        // not running.
        if (ready && match.hasMatch())
            m_port = match.captured(1).toUShort();
    }

    ~FakePlannerProcess()
    {
        // Killing only sends the request; the wait lets the process really end before its QProcess
        // is destroyed, for 3 seconds at most.
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Points the planner configuration in `defaults` (the keys that override the built-in one) at
    // this fake, as its service and its identity provider.
    void configure(Defaults &defaults) const
    {
        // The service address carries the /api suffix, while both identity addresses are the bare
        // origin. The port is written into these texts, so the settings hold for this instance
        // only.
        defaults.set(QString::fromLatin1(VerdaleConfig::apiBaseURLKey), apiBase());
        defaults.set(QString::fromLatin1(VerdaleConfig::apiKeyKey), QString::fromLatin1(apiKey));
        defaults.set(QString::fromLatin1(VerdaleConfig::identitySignInURLKey), origin());
        defaults.set(QString::fromLatin1(VerdaleConfig::identityTokenURLKey), origin());
    }

    // Tells whether a port was learned at the start; it does not follow the process afterwards.
    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString apiBase() const { return origin() + QStringLiteral("/api"); }

    // One request to the fake; returns the status and the body.
    QPair<int, QByteArray> request(const QByteArray &method, const QString &path, const QByteArray &body = {},
                                   const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        // The path is appended as it stands, so it must begin with a slash and may carry a query,
        // as the one in signInDirectly() does.
        QNetworkRequest request(QUrl(origin() + path));
        for (const auto &header : headers)
            request.setRawHeader(header.first, header.second);
        // A caller's own Content-Type wins, which lets tests send a wrong one.
        if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        waitUntil([reply] { return reply->isFinished(); });
        // Without an HTTP answer the attribute is unset and the status reads 0, so a failed
        // connection cannot pass for a real status.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        // The network manager does not delete finished replies by default, so each is released
        // here, after its body has been read.
        reply->deleteLater();
        return {status, answer};
    }

    // An empty object is sent as no body at all. An answer that is not a JSON object comes back as
    // an empty one.
    QJsonObject control(const QByteArray &method, const QString &what, const QJsonObject &body = {})
    {
        const auto reply =
            request(method, QStringLiteral("/_control/") + what,
                    body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
        return QJsonDocument::fromJson(reply.second).object();
    }

    void fail(const QString &path, const QString &kind, int times = 1, QJsonObject extra = {})
    {
        // Written after the caller's extra keys, so path, kind and times replace any of the same
        // name.
        extra.insert(QStringLiteral("path"), path);
        extra.insert(QStringLiteral("kind"), kind);
        extra.insert(QStringLiteral("times"), times);
        control("POST", QStringLiteral("fail"), extra);
    }

    // Answers the next matching request with this status and JSON body.
    void respond(const QString &path, int status, const QJsonValue &body, int times = 1)
    {
        fail(path, QStringLiteral("respond"), times,
             QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}});
    }
    // Answers the next matching request with a redirect to `location`.
    void redirect(const QString &path, int status, const QString &location, int times = 1)
    {
        fail(path, QStringLiteral("respond"), times,
             QJsonObject{{QStringLiteral("status"), status},
                         {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), location}}}});
    }
    // Passes the answer as plain text under raw, not as a JSON value under body, so it can be
    // something that does not parse.
    void respondRaw(const QString &path, int status, const QString &raw, int times = 1)
    {
        fail(path, QStringLiteral("respond"), times,
             QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("raw"), raw}});
    }

    void seed(const QJsonObject &data) { control("POST", QStringLiteral("seed"), data); }

    // Every request the fake received (control requests aside), oldest first.
    QList<QJsonObject> requests()
    {
        QList<QJsonObject> list;
        for (const QJsonValue &value :
             control("GET", QStringLiteral("requests")).value(QLatin1String("requests")).toArray())
            list.append(value.toObject());
        return list;
    }
    QList<QJsonObject> requestsTo(const QString &path)
    {
        // Fetches the whole log anew on each call and keeps the entries whose path is exactly
        // equal, still oldest first.
        QList<QJsonObject> list;
        for (const QJsonObject &request : requests()) {
            if (request.value(QLatin1String("path")).toString() == path)
                list.append(request);
        }
        return list;
    }
    void clearRequests() { control("DELETE", QStringLiteral("requests")); }

    QJsonObject state() { return control("GET", QStringLiteral("state")); }

    // A refresh token from the fake's identity provider, as the sign-in page would get it.
    QJsonObject signInDirectly()
    {
        const auto reply =
            request("POST", QStringLiteral("/v1/accounts:signInWithPassword?key=") + QLatin1String(apiKey),
                    QJsonDocument(QJsonObject{{QStringLiteral("email"), QLatin1String(email)},
                                              {QStringLiteral("password"), QLatin1String(password)},
                                              {QStringLiteral("returnSecureToken"), true}})
                        .toJson(QJsonDocument::Compact));
        return QJsonDocument::fromJson(reply.second).object();
    }

private:
    QProcess m_process;
    QByteArray m_output;
    // 0 until the constructor has read the port.
    quint16 m_port = 0;
    QNetworkAccessManager m_network;
};

} // namespace stillwick::test
