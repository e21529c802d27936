/*
 * Talks to the planner's HTTP API and turns its JSON answers into tasks, habits, focus times, live
 * sessions and categories. Every call goes through send, which takes an ID token from the shared
 * VerdaleAuth, issues the request with a time limit, and reduces each failure to a ClientError.
 * The read calls then hand the answer to a static overload of the same name that parses it without
 * touching the network. Those parsers mostly skip or default incomplete entries instead of failing
 * the whole answer. The client holds no planner data itself, so callers keep what they receive.
 */
#include "VerdaleClient.h"

#include "PlannerJson.h"
#include "PlannerTexts.h"
#include "RedirectGuard.h"
#include "ReplyFinished.h"
#include "VerdaleAuth.h"
#include "VerdaleWeek.h"
#include "planner/Logging.h"
#include "platform/Clock.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <qcoro/qcoronetworkreply.h>

namespace stillwick {

using namespace plannerjson;

namespace {

// Joins with exactly one slash whatever the two sides bring: a base path of "/v1/" and "/habits"
// give "/v1/habits", and an empty base path gives "/habits".
QUrl requestURL(const QUrl &base, const QString &path)
{
    const QString relative = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    QUrl url = base;
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // Tolerant mode keeps the callers' percent-encoded segments as they are.
    url.setPath(basePath + QLatin1Char('/') + relative, QUrl::TolerantMode);
    return url;
}

} // namespace

// Only the server kind carries a number into its text; the other kinds are fixed sentences.
QString VerdaleClient::ClientError::message() const
{
    switch (m_kind) {
    case Kind::server:
        return plannertexts::text(plannertexts::serverReplied).arg(m_status);
    case Kind::notConfigured:
        return plannertexts::text(plannertexts::notConfigured);
    case Kind::signedOut:
        return plannertexts::text(plannertexts::signedOut);
    case Kind::offline:
        return plannertexts::text(plannertexts::offline);
    case Kind::rateLimited:
        return plannertexts::text(plannertexts::rateLimited);
    case Kind::badResponse:
        return plannertexts::text(plannertexts::badResponse);
    }
    return {};
}

VerdaleClient::VerdaleClient(VerdaleAuth &auth, NetworkAccess network, Clock &clock, QObject *parent)
    : QObject(parent), m_auth(auth), m_network(std::move(network)), m_clock(clock)
{
}

// Tells only that a configuration exists. send also requires isTransportSafe, so a call can still
// throw notConfigured when this returns true.
bool VerdaleClient::isConfigured() const
{
    return m_auth.config().has_value();
}

// Encodes the slash as well, so "a/b" becomes "a%2Fb" and stays one segment. Apply it once to each
// segment, not to a whole path, whose own slashes would be encoded too.
QString VerdaleClient::pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Returns the JSON object of a 2xx answer and throws ClientError otherwise. The arguments are
// taken by value because the coroutine outlives the caller's temporaries while it is suspended.
// isRetry marks the single resend after a 401.
QCoro::Task<QJsonObject> VerdaleClient::send(QString path, QString method, std::optional<QJsonObject> body,
                                             bool isRetry)
{
    // A copy, so the base URL used after the token wait is the one that was checked here.
    const std::optional<VerdaleConfig> config = m_auth.config();
    if (!config || !config->isTransportSafe())
        throw ClientError(ClientError::Kind::notConfigured);

    // The client may be destroyed during any co_await below. Each wait is therefore followed by a
    // check of self before a member is touched again; a vanished client is reported as offline.
    QPointer<VerdaleClient> self(this);
    QString token;
    try {
        token = co_await m_auth.validToken();
    } catch (const VerdaleAuth::AuthError &error) {
        // Not reaching the identity provider is being offline, not being signed out.
        if (error.kind() == VerdaleAuth::AuthError::Kind::offline)
            throw ClientError(ClientError::Kind::offline);
        throw ClientError(ClientError::Kind::signedOut);
    } catch (...) {
        throw ClientError(ClientError::Kind::signedOut);
    }
    if (!self)
        throw ClientError(ClientError::Kind::offline);

    QNetworkRequest request(requestURL(config->apiBaseURL(), path));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QByteArray bytes;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    // The redirect rule has to be on the request before it is sent, while guardRedirects needs the
    // reply that sending produces.
    restrictRedirects(request);
    QPointer<QNetworkReply> reply = m_network.manager().sendCustomRequest(request, method.toUtf8(), bytes);
    guardRedirects(reply);
    // The callback holds a guarded pointer, so firing after the reply is gone does nothing. An
    // aborted reply that had received no status ends up as offline below.
    auto timeout = m_clock.callAfter(requestTimeout, [reply] {
        if (reply)
            reply->abort();
    });
    co_await replyFinished(reply.data());
    timeout.reset();
    if (!reply || !self)
        throw ClientError(ClientError::Kind::offline);
    // Deletion waits for the event loop, so the reply can still be read in this stretch. Status
    // and body are taken from it before the next co_await, after which it must not be used.
    reply->deleteLater();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid() && refusedRedirectStatus(reply) == 0) {
        // No HTTP answer at all: refused, dropped, timed out or cancelled.
        if (reply->error() != QNetworkReply::NoError)
            throw ClientError(ClientError::Kind::offline);
    }
    // A redirect to another origin is not followed: it is the answer.
    const int refused = refusedRedirectStatus(reply);
    // A refused redirect takes precedence over the reported status. With neither present the
    // status is 0, which matches no case below and ends as server(0).
    const int status = refused != 0 ? refused : statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // An empty, malformed or non-object body counts as success with an empty object. What that
    // means is left to the parser: tasks returns an empty list, habits throws badResponse.
    if (status >= 200 && status <= 299) {
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        co_return document.isObject() ? document.object() : QJsonObject{};
    }
    // The token may have been rejected before its expected expiry, so it is renewed and the
    // request repeated once. A second 401 arrives with isRetry set, skips this block and becomes
    // signedOut, which rules out an endless loop.
    if (status == 401 && !isRetry) {
        try {
            co_await m_auth.refresh();
        } catch (...) {
            // The resend's own token request decides.
        }
        if (!self)
            throw ClientError(ClientError::Kind::offline);
        co_return co_await send(path, method, body, true);
    }
    if (status == 401)
        throw ClientError(ClientError::Kind::signedOut);
    if (status == 429)
        throw ClientError(ClientError::Kind::rateLimited);
    qCCritical(lcVerdaleApi, "%s %s -> %ld", qUtf8Printable(method), qUtf8Printable(path), long(status));
    throw ClientError::server(status);
}

std::optional<QDateTime> VerdaleClient::date(const QJsonValue &value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    // An explicit zone is required, because Qt reads a time without one as local time and the
    // result would depend on the computer. "2024-05-01T10:00:00" is refused, while
    // "2024-05-01T10:00:00+02:00" becomes 08:00 UTC.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = value.toString();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The pattern checks only the shape; a month of 13 passes it and is caught here.
    if (!instant.isValid())
        return std::nullopt;
    return instant.toUTC();
}

// ---- reads

QCoro::Task<QList<VerdaleTask>> VerdaleClient::tasks(QDateTime instant, QTimeZone timeZone)
{
    const QJsonObject answer = co_await send(
        QStringLiteral("/planner/") + VerdaleWeek::weekID(instant, timeZone), QStringLiteral("GET"));
    co_return tasks(answer);
}

// Joins two parts of the answer: day entries give title, completion, time spent and order, while
// the master task they point to gives category, estimate and priority. Without a "data" object the
// list is empty, not an error.
QList<VerdaleTask> VerdaleClient::tasks(const QJsonObject &answer)
{
    const auto data = object(answer, QStringLiteral("data"));
    if (!data)
        return {};
    // Indexed by id so that each day entry finds its master directly; if an id occurs twice, the
    // later master wins.
    QHash<QString, QJsonObject> masters;
    for (const QJsonObject &master :
         objectList(*data, QStringLiteral("masterTasks")).value_or(QList<QJsonObject>{})) {
        if (const auto id = text(master, QStringLiteral("id")))
            masters.insert(*id, master);
    }
    QList<VerdaleTask> result;
    for (const QJsonObject &day : objectList(*data, QStringLiteral("days")).value_or(QList<QJsonObject>{})) {
        const QString dayID = text(day, QStringLiteral("id")).value_or(QString());
        // indexOf gives -1 for an unknown or missing day id, which max turns into 0. Such tasks
        // sort with the first day, though dayID keeps the text received.
        const int dayIndex = std::max<qsizetype>(0, VerdaleWeek::dayIDs().indexOf(dayID));
        for (const QJsonObject &entry :
             objectList(day, QStringLiteral("tasks")).value_or(QList<QJsonObject>{})) {
            const auto id = text(entry, QStringLiteral("id"));
            const QString title = text(entry, QStringLiteral("text")).value_or(QString()).trimmed();
            if (!id || title.isEmpty())
                continue;
            VerdaleTask task;
            task.id = *id;
            task.title = title;
            task.masterID = text(entry, QStringLiteral("masterId"));
            // An entry with no master, or one absent from the answer, is still listed; its
            // category, estimate and priority keep their defaults.
            if (task.masterID && masters.contains(*task.masterID)) {
                const QJsonObject &master = masters[*task.masterID];
                task.categoryID = text(master, QStringLiteral("categoryId"));
                if (const auto estimate = integer(master, QStringLiteral("estimateMin")))
                    task.estimateMinutes = int(*estimate);
                task.isHighPriority = text(master, QStringLiteral("priority")) == QStringLiteral("high");
            }
            task.done = boolean(entry, QStringLiteral("done")).value_or(false);
            task.spentSeconds = integer(entry, QStringLiteral("timeSpent"));
            task.order = int(integer(entry, QStringLiteral("order")).value_or(0));
            task.dayID = dayID;
            task.dayIndex = dayIndex;
            result.append(task);
        }
    }
    // Sorts by day, then by order within the day: (1,0), (0,5), (0,2) becomes (0,2), (0,5), (1,0).
    // Being stable, it leaves entries that tie on both, such as several without an order, as the
    // server sent them.
    std::stable_sort(result.begin(), result.end(), [](const VerdaleTask &a, const VerdaleTask &b) {
        return a.dayIndex != b.dayIndex ? a.dayIndex < b.dayIndex : a.order < b.order;
    });
    return result;
}

QCoro::Task<QList<VerdaleHabit>> VerdaleClient::habits(QDateTime today, QTimeZone timeZone)
{
    const QString dateKey = VerdaleWeek::dateString(today, timeZone);
    const QJsonObject answer = co_await send(QStringLiteral("/habits"), QStringLiteral("GET"));
    co_return habits(answer, dateKey);
}

QList<VerdaleHabit> VerdaleClient::habits(const QJsonObject &answer, const QString &dateKey)
{
    // Here a missing list is an error, so a wrong answer isn't mistaken for an account with no
    // habits.
    const auto list = objectList(answer, QStringLiteral("habits"));
    if (!list)
        throw ClientError(ClientError::Kind::badResponse);
    QList<VerdaleHabit> result;
    for (const QJsonObject &entry : *list) {
        const auto id = text(entry, QStringLiteral("id"));
        const auto name = text(entry, QStringLiteral("name"));
        // Comparing the optional with true hides a habit only on an explicit true; a missing flag
        // leaves it visible.
        if (!id || !name || boolean(entry, QStringLiteral("isHidden")) == true)
            continue;
        VerdaleHabit habit;
        habit.id = *id;
        habit.name = *name;
        habit.icon = text(entry, QStringLiteral("icon"));
        habit.color = text(entry, QStringLiteral("color"));
        // History is keyed by date string. A missing history, day or status, or a status other
        // than "completed", leaves the habit not done.
        const auto history = object(entry, QStringLiteral("history"));
        const auto day = history ? object(*history, dateKey) : std::nullopt;
        habit.doneToday = day && text(*day, QStringLiteral("status")) == QStringLiteral("completed");
        result.append(habit);
    }
    return result;
}

QCoro::Task<VerdaleWeekFocus> VerdaleClient::weekFocus(QString weekID)
{
    const QJsonObject answer =
        co_await send(QStringLiteral("/planner/focus/week/") + pathSegment(weekID), QStringLiteral("GET"));
    co_return weekFocus(answer, weekID);
}

VerdaleWeekFocus VerdaleClient::weekFocus(const QJsonObject &answer, const QString &weekID)
{
    VerdaleWeekFocus focus;
    focus.weekID = weekID;
    const QJsonValue byTask = answer.value(QLatin1String("byTask"));
    // toArray gives an empty array when "byTask" is missing or of another type, so the loop simply
    // doesn't run.
    for (const QJsonValue &value : byTask.toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        if (const auto taskID = text(entry, QStringLiteral("taskId")))
            focus.secondsByTask.insert(*taskID, integer(entry, QStringLiteral("focusSeconds")).value_or(0));
    }
    if (const auto unlinked = object(answer, QStringLiteral("unlinked")))
        focus.unlinkedSeconds = integer(*unlinked, QStringLiteral("focusSeconds")).value_or(0);
    return focus;
}

QCoro::Task<QList<VerdaleLiveSession>> VerdaleClient::liveSessions()
{
    const QJsonObject answer = co_await send(QStringLiteral("/planner/focus/live"), QStringLiteral("GET"));
    co_return liveSessions(answer);
}

QList<VerdaleLiveSession> VerdaleClient::liveSessions(const QJsonObject &answer)
{
    QList<VerdaleLiveSession> result;
    for (const QJsonObject &entry :
         objectList(answer, QStringLiteral("live")).value_or(QList<QJsonObject>{})) {
        const auto deviceID = text(entry, QStringLiteral("deviceId"));
        // The device id is the one required field. Absent source and state fall back to "web" and
        // "running", and an unreadable date leaves just that field empty.
        if (!deviceID)
            continue;
        VerdaleLiveSession live;
        live.deviceID = *deviceID;
        live.source = text(entry, QStringLiteral("source")).value_or(QStringLiteral("web"));
        live.deviceName = text(entry, QStringLiteral("deviceName"));
        live.state = text(entry, QStringLiteral("state")).value_or(QStringLiteral("running"));
        live.weekID = text(entry, QStringLiteral("weekId"));
        live.dayID = text(entry, QStringLiteral("dayId"));
        live.taskID = text(entry, QStringLiteral("taskId"));
        live.taskTitle = text(entry, QStringLiteral("taskTitle"));
        live.modeName = text(entry, QStringLiteral("modeName"));
        live.startedAt = date(entry.value(QLatin1String("startedAt")));
        live.plannedSec = integer(entry, QStringLiteral("plannedSec"));
        live.elapsedSec = integer(entry, QStringLiteral("elapsedSec"));
        live.updatedAt = date(entry.value(QLatin1String("updatedAt")));
        result.append(live);
    }
    return result;
}

QCoro::Task<QList<VerdaleCategory>> VerdaleClient::categories()
{
    const QJsonObject answer =
        co_await send(QStringLiteral("/planner/categories/list"), QStringLiteral("GET"));
    co_return categories(answer);
}

QList<VerdaleCategory> VerdaleClient::categories(const QJsonObject &answer)
{
    QList<VerdaleCategory> result;
    for (const QJsonObject &entry :
         objectList(answer, QStringLiteral("categories")).value_or(QList<QJsonObject>{})) {
        const auto id = text(entry, QStringLiteral("id"));
        if (!id || id->isEmpty())
            continue;
        const QString label = text(entry, QStringLiteral("label")).value_or(QString()).trimmed();
        // A blank label falls back to the id, so "deep_work" shows as "Deep Work". The colour
        // stays as received text and is not checked here.
        result.append(VerdaleCategory{*id, label.isEmpty() ? VerdaleCategory::humanize(*id) : label,
                                      text(entry, QStringLiteral("color"))});
    }
    return result;
}

// ---- writes

QCoro::Task<void> VerdaleClient::registerDevice(QString id, std::optional<QString> name,
                                                std::optional<QString> appVersion)
{
    QJsonObject body{{QStringLiteral("deviceId"), id}, {QStringLiteral("platform"), QStringLiteral("linux")}};
    putIfPresent(body, "name", name);
    putIfPresent(body, "appVersion", appVersion);
    // The answer is discarded; a failure reaches the caller as the exception from send.
    co_await send(QStringLiteral("/planner/focus/devices"), QStringLiteral("POST"), body);
}

QCoro::Task<void> VerdaleClient::clearLive(QString deviceID)
{
    co_await send(QStringLiteral("/planner/focus/live/") + pathSegment(deviceID), QStringLiteral("DELETE"));
}

// existing is the day's entry as already known. Only status and the two times are overwritten in
// this copy, so a note in it, for example, is sent back with the rest.
QCoro::Task<void> VerdaleClient::markHabitDone(QString id, QDateTime on, QTimeZone timeZone,
                                               QJsonObject existing)
{
    const QString stamp = verdaleTimestamp(on);
    existing.insert(QStringLiteral("status"), QStringLiteral("completed"));
    existing.insert(QStringLiteral("timestamp"), stamp);
    existing.insert(QStringLiteral("loggedAt"), stamp);
    // The date comes from the same dateString that habits uses for its history key, so marking and
    // reading agree only if both are given the same time zone.
    const QJsonObject body{{QStringLiteral("dateStr"), VerdaleWeek::dateString(on, timeZone)},
                           {QStringLiteral("entryData"), existing}};
    // The id is one path segment: a "/" or "?" in it must not change where the request goes.
    co_await send(QStringLiteral("/habits/") + pathSegment(id) + QStringLiteral("/entry"),
                  QStringLiteral("PUT"), body);
}

} // namespace stillwick
