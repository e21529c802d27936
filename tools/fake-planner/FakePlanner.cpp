/*
 * Plays the planner service and its sign-in on a local HTTP server, keeping accounts, tokens,
 * planner data and planned faults in members that last as long as the object. Each parsed request
 * enters through handle(), which sends control paths straight to control() and logs the rest. A
 * logged request may then be taken over by a queued fault; otherwise serve() picks the sign-in,
 * token, page or api code. Sign-in hands out a refresh token and an id token, and api() demands a
 * live id token before it touches planner data. control() lets a test seed that data, queue
 * faults, drop tokens and read back what arrived.
 */
#include "FakePlanner.h"

#include "Contracts.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The code inside the body is fixed at 400, so it agrees with the callers, which send these bodies
// with HTTP status 400.
QByteArray identityError(const QString &message)
{
    return json(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 400},
                                                                  {QStringLiteral("message"), message}}}});
}

// Path segments, each percent-decoded on its own, so an encoded "/" stays inside its segment.
QStringList segmentsOf(const QString &path)
{
    // Empty parts are skipped, so the leading slash yields no blank first segment:
    // "/api/habits/a%2Fb/entry" becomes api, habits, a/b, entry. Splitting has to come before
    // decoding, or the id "a/b" would turn into two segments.
    QStringList segments;
    for (const QString &raw : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    return segments;
}

// application/x-www-form-urlencoded, with "+" as a space.
QMap<QString, QString> formFields(const QByteArray &body)
{
    QMap<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        // A pair without "=" becomes a name with an empty value. Only the first "=" splits, so a
        // value may contain more of them.
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Plus signs are turned into spaces before percent-decoding. The other way round, an
        // encoded plus would be lost: "a%2Bb+c" must come out as "a+b c".
        name.replace('+', ' ');
        value.replace('+', ' ');
        // A repeated name keeps its last value, because insert replaces the earlier one.
        fields.insert(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
    }
    return fields;
}

const char *desktopAuthHtml = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Sign in to Verdale (local)</title>
<style>body{font-family:sans-serif;max-width:28em;margin:3em auto}input{display:block;margin:.4em 0;width:100%}</style>
</head><body>
<h1>Sign in to Verdale</h1>
<p>This is the local test planner. Signing in here hands the session back to Stillwick.</p>
<form id="form"><input id="email" type="email" placeholder="Email" value="@EMAIL@">
<input id="password" type="password" placeholder="Password"><button>Sign in</button></form>
<p id="status"></p>
<script>
const params = new URLSearchParams(location.search);
const port = params.get("port"), state = params.get("state");
const status = document.getElementById("status");
if (!/^[0-9]{1,5}$/.test(port || "") || !state) status.textContent = "This page needs a port and a state from Stillwick.";
document.getElementById("form").addEventListener("submit", async (event) => {
  event.preventDefault();
  status.textContent = "Signing in...";
  const email = document.getElementById("email").value, password = document.getElementById("password").value;
  const signIn = await fetch("/v1/accounts:signInWithPassword?key=@KEY@", {method: "POST",
    headers: {"Content-Type": "application/json"}, body: JSON.stringify({email, password, returnSecureToken: true})});
  const account = await signIn.json();
  if (!signIn.ok) { status.textContent = "Sign-in failed: " + (account.error && account.error.message); return; }
  try {
    const reply = await fetch("http://127.0.0.1:" + port + "/callback", {method: "POST",
      headers: {"Content-Type": "application/json"},
      body: JSON.stringify({state, refreshToken: account.refreshToken, email: account.email, uid: account.localId})});
    status.textContent = reply.ok ? "Done. You can go back to Stillwick." : "Stillwick refused this sign-in (" + reply.status + ").";
  } catch (error) { status.textContent = "Could not reach Stillwick: " + error; }
});
</script></body></html>
)HTML";

} // namespace

FakePlanner::FakePlanner(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_server(new QTcpServer(this))
{
    // With no users configured, one default account is added, so m_accounts is not empty once the
    // constructor is done.
    if (m_options.users.isEmpty())
        m_options.users.append({QStringLiteral("ada@example.com"), QStringLiteral("correct horse")});
    // The id is built from the list size before the append, so accounts are numbered from 1 in the
    // order given: uid-1, uid-2 and so on.
    for (const auto &user : std::as_const(m_options.users))
        m_accounts.append({user.first, user.second, QStringLiteral("uid-%1").arg(m_accounts.size() + 1)});
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets, so the queue is drained
        // rather than taking a single socket per signal.
        while (m_server->hasPendingConnections()) {
            auto *connection = new HttpConnection(m_server->nextPendingConnection(), this);
            connect(connection, &HttpConnection::requestReady, this,
                    [this, connection](const HttpRequest &request) { handle(connection, request); });
        }
    });
}

// Binds to the loopback address, so other machines can't connect. Port 0 lets the system choose a
// free port, which port() then reports. The result is false when the port can't be bound, for
// example because it is already in use.
bool FakePlanner::listen()
{
    return m_server->listen(QHostAddress::LocalHost, m_options.port);
}

// Asks the socket server rather than the options, since the two differ when the configured port is
// 0. Before listen() succeeds this is 0, so origin() is useful only after that.
quint16 FakePlanner::port() const
{
    return m_server->serverPort();
}

QString FakePlanner::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// Uniqueness within a run rests on the serial, which all token kinds share; the clock part repeats
// every 100 seconds. With serial 7 and a clock of 1700000012345 ms, the prefix "id-" gives
// "id-7-12345".
QString FakePlanner::newToken(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(++m_serial) + QLatin1Char('-') +
           QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
}

QString FakePlanner::issueIdToken(const QString &localId)
{
    const QString token = newToken("id-");
    // The lifetime is in seconds and the expiry in milliseconds, so 2 becomes 2000 ms. Nothing
    // removes a token when its time is up: api() compares the expiry on each call, and the entry
    // stays until expire-tokens clears the map.
    m_idTokens.insert(
        token, {localId, QDateTime::currentDateTimeUtc().addMSecs(qint64(m_options.tokenLifetime * 1000))});
    return token;
}

// Merges a seed into the current state instead of starting afresh. Weeks and live records are
// added by key, replacing an entry with the same key and leaving others alone, while habits and
// categories are replaced as whole lists. The result is true for any input.
bool FakePlanner::loadSeed(const QJsonObject &seed)
{
    const QJsonObject weeks = seed.value(QLatin1String("planner")).toObject();
    for (auto it = weeks.begin(); it != weeks.end(); ++it)
        m_weeks.insert(it.key(), it.value().toObject());
    // The check keeps a seed that doesn't mention habits from wiping the present ones. A seed with
    // an empty list does clear them.
    if (seed.contains(QLatin1String("habits")))
        m_habits = seed.value(QLatin1String("habits")).toArray();
    if (seed.contains(QLatin1String("categories")))
        m_categories = seed.value(QLatin1String("categories")).toArray();
    for (const QJsonValue &record : seed.value(QLatin1String("live")).toArray())
        m_live.insert(record.toObject().value(QLatin1String("deviceId")).toString(), record.toObject());
    return true;
}

// Runs before faults are applied, so the log also holds requests that were dropped, delayed or
// answered with an injected error. The body is stored as text, so bytes that aren't valid UTF-8
// don't survive exactly.
void FakePlanner::record(const HttpRequest &request)
{
    QJsonObject headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
    m_requests.append(QJsonObject{{QStringLiteral("method"), request.method},
                                  {QStringLiteral("target"), request.target},
                                  {QStringLiteral("path"), request.path},
                                  {QStringLiteral("query"), request.query},
                                  {QStringLiteral("headers"), headers},
                                  {QStringLiteral("body"), QString::fromUtf8(request.body)}});
}

// Plays the first queued fault that matches and returns true when it has taken over the request,
// including when the answer comes later. The caller must not reply after true; false means the
// request should be served normally.
bool FakePlanner::applyFault(HttpConnection *connection, const HttpRequest &request)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &fault = m_faults[i];
        const bool pathMatches = fault.path.endsWith(QLatin1Char('*'))
                                     ? request.path.startsWith(fault.path.chopped(1))
                                     : request.path == fault.path;
        // An empty method in the fault matches every request method.
        if (!pathMatches || (!fault.method.isEmpty() && fault.method != request.method))
            continue;
        // The copy is needed because the reference points into m_faults and is no longer valid
        // after removeAt below.
        const Fault played = fault;
        // A fault with times 2 drops to 1 on its first match and is removed on its second. Zero or
        // a negative number is never counted down, so such a fault stays until the queue is
        // cleared.
        if (fault.times > 0 && --fault.times == 0)
            m_faults.removeAt(i);
        if (played.kind == QLatin1String("drop")) {
            connection->drop();
        } else if (played.kind == QLatin1String("slow")) {
            // Later faults still apply once the delay is over.
            QTimer::singleShot(played.delayMs, connection, [this, connection, request] {
                // Goes back to applyFault() and not to handle(), so the delayed request isn't
                // logged twice. The timer is tied to the connection and won't fire once that
                // object is gone, and the request is captured by value because the caller's
                // reference may no longer be valid by then.
                if (!applyFault(connection, request))
                    serve(connection, request);
            });
        } else if (played.kind == QLatin1String("respond")) {
            // The body goes out just as control() stored it, but labelled as JSON even if it was
            // given as raw text.
            connection->reply(played.status, played.body, "application/json", played.headers);
        } else {
            // A kind can be the status itself: "503" answers with 503, while "status" takes the
            // number from the separate status field.
            const int status = played.kind == QLatin1String("status") ? played.status : played.kind.toInt();
            connection->reply(status,
                              json(QJsonObject{{QStringLiteral("error"), QStringLiteral("injected")}}));
        }
        return true;
    }
    return false;
}

// Control requests leave before logging and faults, so a test's own commands don't show up in the
// log, and a fault on "*" can't block the call that clears it.
void FakePlanner::handle(HttpConnection *connection, const HttpRequest &request)
{
    const QStringList segments = segmentsOf(request.path);
    // value(0) gives an empty text when there are no segments, so a request for "/" doesn't read
    // past the end of the list.
    if (segments.value(0) == QLatin1String("_control")) {
        control(connection, request, segments);
        return;
    }
    record(request);
    if (applyFault(connection, request))
        return;
    serve(connection, request);
}

void FakePlanner::serve(HttpConnection *connection, const HttpRequest &request)
{
    // Split again here because a delayed request arrives from the timer in applyFault() with
    // nothing but the request itself.
    const QStringList segments = segmentsOf(request.path);
    if (request.method == QLatin1String("POST") &&
        request.path == QLatin1String("/v1/accounts:signInWithPassword"))
        signInWithPassword(connection, request);
    else if (request.method == QLatin1String("POST") && request.path == QLatin1String("/v1/token"))
        refreshToken(connection, request);
    else if (request.method == QLatin1String("GET") && request.path == QLatin1String("/desktop-auth"))
        desktopAuthPage(connection, request);
    else if (segments.value(0) == QLatin1String("api"))
        api(connection, request, segments.mid(1));
    else
        connection->reply(404, json(QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}));
}

void FakePlanner::signInWithPassword(HttpConnection *connection, const HttpRequest &request)
{
    // The key is checked before the body is read, so a wrong key gets the same answer whatever the
    // credentials are. Full decoding lets a percent-encoded key match the plain one in the
    // options.
    if (QUrlQuery(request.query).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded) !=
        m_options.apiKey) {
        connection->reply(400,
                          identityError(QStringLiteral("API key not valid. Please pass a valid API key.")));
        return;
    }
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString email = body.value(QLatin1String("email")).toString();
    const QString password = body.value(QLatin1String("password")).toString();
    // A body that isn't a JSON object reads as empty and ends here too. When both fields are
    // missing, the email is the one reported.
    if (email.isEmpty() || password.isEmpty()) {
        connection->reply(400, identityError(email.isEmpty() ? QStringLiteral("MISSING_EMAIL")
                                                             : QStringLiteral("MISSING_PASSWORD")));
        return;
    }
    for (const Account &account : std::as_const(m_accounts)) {
        // Case is ignored for the email but not for the password. An unknown email and a wrong
        // password both fall through to the same error after the loop.
        if (account.email.compare(email, Qt::CaseInsensitive) != 0 || account.password != password)
            continue;
        // Each sign-in adds another refresh token and leaves earlier ones valid, so several
        // clients can be signed in to one account.
        const QString refresh = newToken("refresh-");
        m_refreshTokens.insert(refresh, account.localId);
        // The lifetime is sent as text in whole seconds, so 3600 goes out as the string "3600".
        connection->reply(
            200, json(QJsonObject{
                     {QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse")},
                     {QStringLiteral("localId"), account.localId},
                     {QStringLiteral("email"), account.email},
                     {QStringLiteral("idToken"), issueIdToken(account.localId)},
                     {QStringLiteral("refreshToken"), refresh},
                     {QStringLiteral("expiresIn"), QString::number(qint64(m_options.tokenLifetime))},
                     {QStringLiteral("registered"), true}}));
        return;
    }
    connection->reply(400, identityError(QStringLiteral("INVALID_LOGIN_CREDENTIALS")));
}

void FakePlanner::refreshToken(HttpConnection *connection, const HttpRequest &request)
{
    if (QUrlQuery(request.query).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded) !=
        m_options.apiKey) {
        connection->reply(400,
                          identityError(QStringLiteral("API key not valid. Please pass a valid API key.")));
        return;
    }
    // Unlike sign-in, this endpoint reads a form body, so a JSON body yields no usable fields and
    // ends in the invalid token error.
    const QMap<QString, QString> fields = formFields(request.body);
    const QString token = fields.value(QStringLiteral("refresh_token"));
    if (fields.value(QStringLiteral("grant_type")) != QLatin1String("refresh_token") ||
        !m_refreshTokens.contains(token)) {
        connection->reply(400, identityError(QStringLiteral("INVALID_REFRESH_TOKEN")));
        return;
    }
    const QString localId = m_refreshTokens.value(token);
    // Only the id token is new. The same refresh token is handed back and keeps working until
    // revoke-refresh-tokens clears the map, and id tokens issued earlier run on to their own
    // expiry.
    connection->reply(200, json(QJsonObject{{QStringLiteral("id_token"), issueIdToken(localId)},
                                            {QStringLiteral("refresh_token"), token},
                                            {QStringLiteral("expires_in"),
                                             QString::number(qint64(m_options.tokenLifetime))},
                                            {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                            {QStringLiteral("user_id"), localId}}));
}

void FakePlanner::desktopAuthPage(HttpConnection *connection, const HttpRequest &)
{
    QByteArray page(desktopAuthHtml);
    // Each value is encoded for the place it lands in: the key sits in a URL inside the script,
    // the email in an HTML attribute. The replacements work on a copy, so the template keeps its
    // placeholders for the next request.
    page.replace("@KEY@", QUrl::toPercentEncoding(m_options.apiKey));
    page.replace("@EMAIL@",
                 m_accounts.isEmpty() ? QByteArray() : m_accounts.first().email.toHtmlEscaped().toUtf8());
    connection->reply(200, page, "text/html; charset=utf-8");
}

// Adds up the stored seconds of one week by task, leaving out breaks. Rows of 1500 and 600 for
// task a, 300 without a task and a break of 300 give 2100 for a and 300 unlinked. Since m_sessions
// is keyed by id, a row posted twice counts once. A week without rows gives an empty list and 0.
QJsonObject FakePlanner::weekFocus(const QString &weekID) const
{
    QMap<QString, qint64> byTask;
    qint64 unlinked = 0;
    for (const QJsonObject &row : m_sessions) {
        if (row.value(QLatin1String("weekId")).toString() != weekID ||
            row.value(QLatin1String("mode")).toString() == QLatin1String("break"))
            continue;
        const qint64 seconds = row.value(QLatin1String("durationSec")).toInteger();
        const QString taskID = row.value(QLatin1String("taskId")).toString();
        if (taskID.isEmpty())
            unlinked += seconds;
        else
            byTask[taskID] += seconds;
    }
    QJsonArray list;
    for (auto it = byTask.cbegin(); it != byTask.cend(); ++it)
        list.append(
            QJsonObject{{QStringLiteral("taskId"), it.key()}, {QStringLiteral("focusSeconds"), it.value()}});
    return {{QStringLiteral("weekId"), weekID},
            {QStringLiteral("byTask"), list},
            {QStringLiteral("unlinked"), QJsonObject{{QStringLiteral("focusSeconds"), unlinked}}}};
}

// Checks the bearer token, then matches method and path against the known endpoints. A known path
// with the wrong method ends in the same 404 as an unknown one, unless another branch matches it.
void FakePlanner::api(HttpConnection *connection, const HttpRequest &request, const QStringList &segments)
{
    const QString authorization = request.headers.value(QStringLiteral("authorization"));
    const QString token =
        authorization.startsWith(QLatin1String("Bearer ")) ? authorization.mid(7) : QString();
    // A missing or differently formed header leaves the token empty, which is never found because
    // issued id tokens start with "id-".
    const auto found = m_idTokens.constFind(token);
    // The lookup result must be tested before its expiry is read. A token counts as expired from
    // the very moment of its expiry time.
    if (found == m_idTokens.cend() || found->expiresAt <= QDateTime::currentDateTimeUtc()) {
        connection->reply(401, json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")}}));
        return;
    }
    const QString &method = request.method;
    // Parsed for each request, including those without a body; that gives an empty object, which
    // the read endpoints don't look at.
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    const QByteArray ok = json(QJsonObject{{QStringLiteral("ok"), true}});
    auto refuse = [&](const QString &reason) {
        connection->reply(400, json(QJsonObject{{QStringLiteral("error"), reason}}));
    };
    // A write's body must be a JSON object that keeps its contract.
    auto keeps = [&](QString (*contract)(const QJsonObject &)) {
        // Only the start is compared, so "application/json; charset=utf-8" passes as well.
        if (!request.headers.value(QStringLiteral("content-type"))
                 .startsWith(QLatin1String("application/json"))) {
            refuse(QStringLiteral("Content-Type must be application/json"));
            return false;
        }
        if (!document.isObject()) {
            refuse(QStringLiteral("body is not an object"));
            return false;
        }
        // The contract's own reason becomes the error text. On false the reply has already been
        // sent, so callers just return.
        const QString problem = contract(body);
        if (!problem.isEmpty())
            refuse(problem);
        return problem.isEmpty();
    };
    // Paths without an id are compared as one joined text; those that carry an id are matched by
    // segment count and position.
    const QString joined = segments.join(QLatin1Char('/'));

    if (method == QLatin1String("GET") && segments.size() == 1 && segments[0] == QLatin1String("habits")) {
        connection->reply(200, json(QJsonObject{{QStringLiteral("habits"), m_habits}}));
    } else if (method == QLatin1String("PUT") && segments.size() == 3 &&
               segments[0] == QLatin1String("habits") && segments[2] == QLatin1String("entry")) {
        if (!keeps(&contracts::habitEntry))
            return;
        for (qsizetype i = 0; i < m_habits.size(); ++i) {
            // JSON values are copied out of their container, so the changed history has to go back
            // into the habit, and the habit back into the array, or the edit would be lost.
            QJsonObject habit = m_habits[i].toObject();
            if (habit.value(QLatin1String("id")).toString() != segments[1])
                continue;
            QJsonObject history = habit.value(QLatin1String("history")).toObject();
            // An entry for a date that already has one replaces it, so repeating the same write
            // leaves the same history.
            history.insert(body.value(QLatin1String("dateStr")).toString(),
                           body.value(QLatin1String("entryData")));
            habit.insert(QStringLiteral("history"), history);
            m_habits[i] = habit;
            connection->reply(200, ok);
            return;
        }
        connection->reply(404, json(QJsonObject{{QStringLiteral("error"), QStringLiteral("no such habit")}}));
    } else if (method == QLatin1String("GET") && joined == QLatin1String("planner/categories/list")) {
        connection->reply(200, json(QJsonObject{{QStringLiteral("categories"), m_categories}}));
    } else if (method == QLatin1String("GET") && joined == QLatin1String("planner/focus/live")) {
        QJsonArray live;
        for (const QJsonObject &record : m_live)
            live.append(record);
        connection->reply(200, json(QJsonObject{{QStringLiteral("live"), live}}));
    } else if (method == QLatin1String("PUT") && joined == QLatin1String("planner/focus/live")) {
        if (!keeps(&contracts::liveRecord))
            return;
        const QString device = body.value(QLatin1String("deviceId")).toString();
        QJsonObject record = body;
        // The server's time overwrites any updatedAt the device sent, so the stamp tells when the
        // record arrived here.
        record.insert(QStringLiteral("updatedAt"),
                      QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        m_live.insert(device, record);
        connection->reply(200, ok);
    } else if (method == QLatin1String("DELETE") && segments.size() == 4 &&
               segments.mid(0, 3).join(QLatin1Char('/')) == QLatin1String("planner/focus/live")) {
        // Removing a device that has no record still answers ok, so a repeated delete succeeds.
        m_live.remove(segments[3]);
        connection->reply(200, ok);
    } else if (method == QLatin1String("POST") && joined == QLatin1String("planner/focus/devices")) {
        if (!keeps(&contracts::deviceRegistration))
            return;
        // Stored by device id, so registering again replaces the earlier registration instead of
        // adding a second.
        m_devices.insert(body.value(QLatin1String("deviceId")).toString(), body);
        connection->reply(200, ok);
    } else if (method == QLatin1String("GET") && segments.size() == 4 &&
               segments.mid(0, 3).join(QLatin1Char('/')) == QLatin1String("planner/focus/week")) {
        connection->reply(200, json(weekFocus(segments[3])));
    } else if (method == QLatin1String("POST") && joined == QLatin1String("planner/sessions")) {
        if (!keeps(&contracts::sessionRow))
            return;
        const QString id = body.value(QLatin1String("id")).toString();
        // The id joins the order list only on first sight, while the row is replaced and the count
        // raised on each accepted post. Posting s1, s2, s1 leaves the order s1, s2 with counts 2
        // and 1, so a test can spot a resend that the stored rows alone would hide.
        if (!m_sessions.contains(id))
            m_sessionOrder.append(id);
        m_sessions.insert(id, body);
        ++m_sessionAccepts[id];
        connection->reply(200, ok);
    } else if (method == QLatin1String("GET") && segments.size() == 2 &&
               segments[0] == QLatin1String("planner")) {
        // The second segment is taken as a week id without a check. A week that was never seeded
        // gets empty lists, not an error, so a client finds the same two keys either way.
        const QJsonObject data =
            m_weeks.value(segments[1], QJsonObject{{QStringLiteral("masterTasks"), QJsonArray{}},
                                                   {QStringLiteral("days"), QJsonArray{}}});
        connection->reply(200, json(QJsonObject{{QStringLiteral("data"), data}}));
    } else {
        connection->reply(404, json(QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}));
    }
}

void FakePlanner::control(HttpConnection *connection, const HttpRequest &request, const QStringList &segments)
{
    // Drops the "_control" segment and joins the rest, so "/_control/fail" gives "fail".
    const QString what = segments.mid(1).join(QLatin1Char('/'));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QByteArray ok = json(QJsonObject{{QStringLiteral("ok"), true}});
    const QString &method = request.method;

    if (what == QLatin1String("requests") && method == QLatin1String("GET")) {
        connection->reply(200, json(QJsonObject{{QStringLiteral("requests"), m_requests}}));
    } else if (what == QLatin1String("requests") && method == QLatin1String("DELETE")) {
        m_requests = QJsonArray();
        connection->reply(200, ok);
    } else if (what == QLatin1String("fail") && method == QLatin1String("POST")) {
        Fault fault;
        fault.method = body.value(QLatin1String("method")).toString();
        fault.path = body.value(QLatin1String("path")).toString();
        fault.kind = body.value(QLatin1String("kind")).toString();
        // With these defaults, a fault that names only a path and the kind "status" answers 500
        // once and is then used up.
        fault.status = body.value(QLatin1String("status")).toInt(500);
        fault.delayMs = body.value(QLatin1String("delayMs")).toInt(0);
        fault.times = body.value(QLatin1String("times")).toInt(1);
        // "raw" is sent as it stands; "body" is any JSON value.
        const QJsonValue answer = body.value(QLatin1String("body"));
        // "raw" wins when both are given, which is how a test can have a reply sent that isn't
        // valid JSON.
        if (body.contains(QLatin1String("raw")))
            fault.body = body.value(QLatin1String("raw")).toString().toUtf8();
        else if (answer.isObject())
            fault.body = QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact);
        else if (answer.isArray())
            fault.body = QJsonDocument(answer.toArray()).toJson(QJsonDocument::Compact);
        const QJsonObject headers = body.value(QLatin1String("headers")).toObject();
        // Header values are read as strings, so a number given here ends up as an empty value.
        for (auto it = headers.begin(); it != headers.end(); ++it)
            fault.headers.insert(it.key().toUtf8(), it.value().toString().toUtf8());
        // Added at the end, so faults that match the same request play in the order they were
        // posted.
        m_faults.append(fault);
        connection->reply(200, ok);
    } else if (what == QLatin1String("fail") && method == QLatin1String("DELETE")) {
        m_faults.clear();
        connection->reply(200, ok);
    } else if (what == QLatin1String("seed") && method == QLatin1String("POST")) {
        loadSeed(body);
        connection->reply(200, ok);
    } else if (what == QLatin1String("expire-tokens") && method == QLatin1String("POST")) {
        // Refresh tokens are kept: the next api call gets 401, and the client can recover through
        // the token endpoint without signing in again.
        m_idTokens.clear();
        connection->reply(200, ok);
    } else if (what == QLatin1String("revoke-refresh-tokens") && method == QLatin1String("POST")) {
        // Id tokens already issued go on working until they expire, so a client notices the loss
        // only at its next refresh.
        m_refreshTokens.clear();
        connection->reply(200, ok);
    } else if (what == QLatin1String("state") && method == QLatin1String("GET")) {
        QJsonArray sessions, live, devices;
        QJsonObject accepts;
        for (auto it = m_sessionAccepts.cbegin(); it != m_sessionAccepts.cend(); ++it)
            accepts.insert(it.key(), it.value());
        // Walks the order list and not the map, so sessions come out in the order in which their
        // ids first arrived.
        for (const QString &id : std::as_const(m_sessionOrder))
            sessions.append(m_sessions.value(id));
        for (const QJsonObject &record : m_live)
            live.append(record);
        for (const QJsonObject &device : m_devices)
            devices.append(device);
        // The idTokens figure counts map entries, so it includes tokens that have expired but were
        // not cleared.
        connection->reply(200,
                          json(QJsonObject{{QStringLiteral("sessions"), sessions},
                                           {QStringLiteral("live"), live},
                                           {QStringLiteral("devices"), devices},
                                           {QStringLiteral("sessionAccepts"), accepts},
                                           {QStringLiteral("habits"), m_habits},
                                           {QStringLiteral("idTokens"), int(m_idTokens.size())},
                                           {QStringLiteral("refreshTokens"), int(m_refreshTokens.size())}}));
    } else {
        connection->reply(404,
                          json(QJsonObject{{QStringLiteral("error"), QStringLiteral("no such control")}}));
    }
}
