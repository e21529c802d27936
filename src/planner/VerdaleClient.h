#pragma once

#include "FocusSessionPayload.h"
#include "LiveSessionPayload.h"
#include "NetworkAccess.h"
#include "PlannerError.h"
#include "VerdaleCategory.h"
#include "VerdaleHabit.h"
#include "VerdaleLiveSession.h"
#include "VerdaleTask.h"
#include "VerdaleWeekFocus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimeZone>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

class Clock;
class VerdaleAuth;

// The one way to the planner API: checks the configuration, takes a bearer token from the
// account, sends one JSON request and turns every outcome into a JSON object or a ClientError.
// Keeps nothing between calls; retries belong to the callers.
class VerdaleClient final : public QObject {
    Q_OBJECT
public:
    class ClientError final : public PlannerError {
    public:
        enum class Kind { server, notConfigured, signedOut, offline, rateLimited, badResponse };
        static ClientError server(int status) { return ClientError(Kind::server, status); }
        explicit ClientError(Kind kind, int status = 0) : m_kind(kind), m_status(status) {}

        Kind kind() const { return m_kind; }
        int status() const { return m_status; }
        QString message() const override;
        bool operator==(const ClientError &other) const
        {
            return m_kind == other.m_kind && m_status == other.m_status;
        }

    private:
        Kind m_kind;
        int m_status;
    };

    static constexpr double requestTimeout = 20;

    VerdaleClient(VerdaleAuth &auth, NetworkAccess network, Clock &clock, QObject *parent = nullptr);

    VerdaleAuth &auth() const { return m_auth; }
    bool isConfigured() const;

    // `path` begins with "/" and is appended to the API base. Callers always pass isRetry false.
    QCoro::Task<QJsonObject> send(QString path, QString method,
                                  std::optional<QJsonObject> body = std::nullopt, bool isRetry = false);

    // An ISO 8601 instant with or without fractional seconds; none for anything else.
    static std::optional<QDateTime> date(const QJsonValue &value);

    // Reads.
    QCoro::Task<QList<VerdaleTask>> tasks(QDateTime instant, QTimeZone timeZone);
    QCoro::Task<QList<VerdaleHabit>> habits(QDateTime today, QTimeZone timeZone);
    QCoro::Task<VerdaleWeekFocus> weekFocus(QString weekID);
    QCoro::Task<QList<VerdaleLiveSession>> liveSessions();
    QCoro::Task<QList<VerdaleCategory>> categories();

    // Writes; any 2xx answer counts as done.
    QCoro::Task<void> registerDevice(QString id, std::optional<QString> name,
                                     std::optional<QString> appVersion);
    QCoro::Task<void> clearLive(QString deviceID);
    QCoro::Task<void> markHabitDone(QString id, QDateTime on, QTimeZone timeZone, QJsonObject existing);

    // The mappings of the reads, on an answer already in hand.
    static QList<VerdaleTask> tasks(const QJsonObject &answer);
    static QList<VerdaleHabit> habits(const QJsonObject &answer,
                                      const QString &dateKey); // throws badResponse
    static VerdaleWeekFocus weekFocus(const QJsonObject &answer, const QString &weekID);
    static QList<VerdaleLiveSession> liveSessions(const QJsonObject &answer);
    static QList<VerdaleCategory> categories(const QJsonObject &answer);

    // One path segment, percent-encoded ("/" and every other reserved character included).
    static QString pathSegment(const QString &text);

private:
    VerdaleAuth &m_auth;
    NetworkAccess m_network;
    Clock &m_clock;
};

} // namespace stillwick
