#pragma once

#include "HttpConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

class QTcpServer;

// The planner API (under "/api"), the identity provider's password sign-in and token refresh,
// and the desktop sign-in page, all in memory on 127.0.0.1. Control requests under
// "/_control/" seed data, inject failures and read back every request it received.
class FakePlanner final : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 0;
        QString apiKey = QStringLiteral("fake-api-key");
        double tokenLifetime = 3600;
        QList<QPair<QString, QString>> users; // e-mail, password
    };

    explicit FakePlanner(Options options, QObject *parent = nullptr);
    bool listen();
    quint16 port() const;
    QString origin() const;

    // A failure to play on matching requests: "401", "429", "500", "status", "drop", "slow",
    // or "respond" (answer `status` with `body` as given).
    struct Fault {
        QString method; // empty: any
        QString path;   // exact, or a prefix when it ends with "*"
        QString kind;
        int status = 500;
        int delayMs = 0;
        int times = 1; // -1: for ever
        QByteArray body;
        QMap<QByteArray, QByteArray> headers; // sent with "respond", such as a redirect's Location
    };
    void addFault(const Fault &fault) { m_faults.append(fault); }
    bool loadSeed(const QJsonObject &seed);

private:
    struct Account {
        QString email;
        QString password;
        QString localId;
    };
    struct IdToken {
        QString localId;
        QDateTime expiresAt;
    };

    void handle(HttpConnection *connection, const HttpRequest &request);
    void serve(HttpConnection *connection, const HttpRequest &request);
    void record(const HttpRequest &request);
    bool applyFault(HttpConnection *connection, const HttpRequest &request);

    void control(HttpConnection *connection, const HttpRequest &request, const QStringList &segments);
    void signInWithPassword(HttpConnection *connection, const HttpRequest &request);
    void refreshToken(HttpConnection *connection, const HttpRequest &request);
    void desktopAuthPage(HttpConnection *connection, const HttpRequest &request);
    void api(HttpConnection *connection, const HttpRequest &request, const QStringList &segments);

    QString issueIdToken(const QString &localId);
    QString newToken(const char *prefix);
    QJsonObject weekFocus(const QString &weekID) const;

    Options m_options;
    QTcpServer *m_server;
    QList<Account> m_accounts;
    QMap<QString, IdToken> m_idTokens;
    QMap<QString, QString> m_refreshTokens; // token -> localId
    QList<Fault> m_faults;
    QJsonArray m_requests;

    QMap<QString, QJsonObject> m_weeks; // week id -> the "data" object
    QJsonArray m_habits;
    QJsonArray m_categories;
    QMap<QString, QJsonObject> m_sessions; // by id, in order of first arrival below
    QStringList m_sessionOrder;
    QMap<QString, int> m_sessionAccepts; // how often each row id was accepted
    QMap<QString, QJsonObject> m_live;   // by device id
    QMap<QString, QJsonObject> m_devices;
    int m_serial = 0;
};
