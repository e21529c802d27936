/*
 * Keeps one Verdale account signed in: it trades a password or a browser callback for a refresh
 * token, and that for short-lived ID tokens. validToken() hands out the ID token in memory and
 * goes through refresh() when it is missing or near its end; refresh() has loadToken() fetch the
 * keyring copy first, then lets concurrent callers share one request. Each completed sign-in and
 * each sign-out raises m_generation, so a refresh begun for the earlier account is dropped. The
 * coroutines can outlive the object, so they check a QPointer after waiting before they touch
 * members.
 */
#include "VerdaleAuth.h"

#include "LoopbackAuthServer.h"
#include "PlannerJson.h"
#include "PlannerTexts.h"
#include "RedirectGuard.h"
#include "ReplyFinished.h"
#include "planner/Logging.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <cmath>
#include <qcoro/qcoronetworkreply.h>

namespace stillwick {
namespace {

// Token lifetime in seconds from the provider's text: " 1800 " gives 1800, while a missing value,
// "soon" or "inf" gives one hour.
double lifetime(const std::optional<QString> &text)
{
    if (!text)
        return 3600;
    bool ok = false;
    const double seconds = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(seconds) ? seconds : 3600;
}

} // namespace

// What came back from an identity endpoint. With transportFailed set there was no HTTP answer and
// status stays 0; a refused redirect has its status but an empty body.
struct VerdaleAuth::Identity {
    bool transportFailed = false;
    int status = 0;
    QJsonObject body;
};

// Only badCredentials carries its own text; the server kind puts its status into a fixed sentence,
// and the others are fixed texts.
QString VerdaleAuth::AuthError::message() const
{
    switch (m_kind) {
    case Kind::badCredentials:
        return m_text;
    case Kind::server:
        return plannertexts::text(plannertexts::serverReplied).arg(m_status);
    case Kind::notConfigured:
        return plannertexts::text(plannertexts::notConfigured);
    case Kind::offline:
        return plannertexts::text(plannertexts::offline);
    case Kind::signedOut:
        return plannertexts::text(plannertexts::signedOut);
    }
    return {};
}

VerdaleAuth::VerdaleAuth(std::optional<VerdaleConfig> config, NetworkAccess network, KeychainStore keychain,
                         std::shared_ptr<Defaults> defaults, Clock &clock, UrlOpener &opener, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(std::move(network)),
      m_keychain(std::move(keychain)), m_defaults(std::move(defaults)), m_clock(clock), m_opener(opener)
{
    // The email and user id come from the defaults, so they can be shown before the keyring has
    // been read. The refresh token is left to loadToken().
    m_email = m_defaults->stringValue(QString::fromLatin1(emailKey));
    m_uid = m_defaults->stringValue(QString::fromLatin1(uidKey));
}

VerdaleAuth::~VerdaleAuth()
{
    // Callers still waiting on shared work hear that it will not finish.
    if (m_refreshFlight)
        m_refreshFlight->setError(std::make_exception_ptr(AuthError::signedOut()), Wake::later);
    if (m_tokenLoad)
        m_tokenLoad->complete(Wake::later);
}

// Text that no longer parses as a date counts as absent, which lets recordConnectionIfNeeded()
// write a new one over it.
std::optional<QDateTime> VerdaleAuth::connectedSince() const
{
    const auto text = m_defaults->stringValue(QString::fromLatin1(connectedAtKey));
    if (!text)
        return std::nullopt;
    const QDateTime instant = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!instant.isValid())
        return std::nullopt;
    return instant.toUTC();
}

// Any one of the three keys is enough, since a sign-in may come without an email or a user id.
// loadToken() relies on this to decide whether the keyring is worth asking.
bool VerdaleAuth::hasAccountOnRecord() const
{
    for (const char *key : {uidKey, emailKey, connectedAtKey}) {
        if (m_defaults->stringValue(QString::fromLatin1(key)))
            return true;
    }
    return false;
}

// Keeps the first recorded instant: later calls change nothing while a readable date is stored.
// Call it after the refresh token is cached, because without a sign-in it does nothing.
void VerdaleAuth::recordConnectionIfNeeded(const QDateTime &now)
{
    if (!isSignedIn() || connectedSince())
        return;
    m_defaults->set(QString::fromLatin1(connectedAtKey), now.toUTC().toString(Qt::ISODateWithMs));
}

// An absent or empty id leaves the known one in place, so a reply that omits it does not erase it;
// signOut() is what clears it.
void VerdaleAuth::rememberUID(const std::optional<QString> &uid)
{
    if (!uid || uid->isEmpty())
        return;
    m_defaults->set(QString::fromLatin1(uidKey), *uid);
    if (m_uid != uid) {
        m_uid = uid;
        Q_EMIT uidChanged();
    }
}

// Changes only the value in memory and its signal; the callers write or remove the stored copy
// themselves.
void VerdaleAuth::setEmail(const std::optional<QString> &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void VerdaleAuth::setSigningIn(bool value)
{
    if (m_isSigningIn == value)
        return;
    m_isSigningIn = value;
    Q_EMIT isSigningInChanged();
}

void VerdaleAuth::setWaitingForBrowser(bool value)
{
    if (m_isWaitingForBrowser == value)
        return;
    m_isWaitingForBrowser = value;
    Q_EMIT isWaitingForBrowserChanged();
}

// The outer optional says whether the token is known yet, the inner one whether there is a token.
// An empty outer value makes loadToken() ask the keyring; a set outer value with an empty inner
// one means known to be signed out.
void VerdaleAuth::setCachedRefreshToken(std::optional<std::optional<QString>> token)
{
    const bool wasSignedIn = isSignedIn();
    m_cachedRefreshToken = std::move(token);
    // Compared across the assignment, so replacing one token with another, as a refresh may do,
    // emits nothing.
    if (wasSignedIn != isSignedIn())
        Q_EMIT signedInChanged();
}

// Turns a keyring result into the text shown to the user. Both ok and notFound leave the problem
// empty, so a later success clears an earlier warning, and the signal goes out only when the text
// changes.
void VerdaleAuth::noteKeyringResult(SecretStore::Status status, const QString &error)
{
    QString problem;
    switch (status) {
    case SecretStore::Status::ok:
    case SecretStore::Status::notFound:
        break;
    case SecretStore::Status::noService:
        problem = plannertexts::text(plannertexts::noKeyring);
        break;
    case SecretStore::Status::noKeyring:
        problem = plannertexts::text(plannertexts::noDefaultKeyring);
        break;
    case SecretStore::Status::failed:
        problem = plannertexts::text(plannertexts::keyringFailed).arg(error);
        break;
    }
    if (!problem.isEmpty())
        qCWarning(lcVerdaleAuth, "keyring: %s", qUtf8Printable(error));
    if (problem == m_keyringProblem)
        return;
    m_keyringProblem = problem;
    Q_EMIT keyringProblemChanged();
}

// The refresh token lives in memory at once; the keyring copy follows when the keyring
// answers (a keyring may wait on the user), and its failure leaves the sign-in in memory.
void VerdaleAuth::storeRefreshToken(const QString &token)
{
    setCachedRefreshToken(std::optional<QString>(token));
    // The lambda captures nothing and takes all it needs as parameters, because those are copied
    // into the coroutine's frame while captures would die with the temporary lambda. The write can
    // therefore go on after this object is gone.
    [](QPointer<VerdaleAuth> self, KeychainStore keychain, QString secret) -> QCoro::Task<void> {
        const SecretStore::Result result = co_await keychain.write(secret);
        if (self)
            self->noteKeyringResult(result.status, result.error);
    }(this, m_keychain, token);
}

void VerdaleAuth::forgetRefreshToken()
{
    // Set to known-empty rather than unknown, so a later loadToken() does not bring the token back
    // from a keyring whose removal is still under way.
    setCachedRefreshToken(std::optional<QString>());
    [](QPointer<VerdaleAuth> self, KeychainStore keychain) -> QCoro::Task<void> {
        const SecretStore::Result result = co_await keychain.remove();
        if (self && result.status != SecretStore::Status::ok)
            qCWarning(lcVerdaleAuth, "keyring: could not remove the sign-in: %s",
                      qUtf8Printable(result.error));
    }(this, m_keychain);
}

// Makes the token state known, with at most one keyring read at a time: the first caller reads,
// and callers arriving meanwhile wait on its completion. It throws nothing for a missing token;
// callers check isSignedIn() afterwards.
QCoro::Task<void> VerdaleAuth::loadToken()
{
    if (m_cachedRefreshToken)
        co_return;
    if (m_tokenLoad) {
        co_await m_tokenLoad->wait();
        co_return;
    }
    if (!hasAccountOnRecord()) {
        // Nobody signed in on this computer: the keyring, and the libraries that reach it,
        // stay unloaded.
        setCachedRefreshToken(std::optional<QString>());
        co_return;
    }
    // The local copy shares its state with m_tokenLoad, so waiters can still be woken through it
    // once the object, and the member with it, is gone.
    Completion load;
    m_tokenLoad = load;
    QPointer<VerdaleAuth> self(this);
    const SecretStore::Result result = co_await m_keychain.read();
    if (self) {
        self->noteKeyringResult(result.status, result.error);
        // A sign-in or sign-out that happened while the keyring was answering wins.
        if (!self->m_cachedRefreshToken)
            self->setCachedRefreshToken(result.status == SecretStore::Status::ok ? result.value
                                                                                 : std::nullopt);
        self->m_tokenLoad.reset();
    }
    load.complete(Wake::later);
}

// Loads the token ahead of the first request and fills in a missing connection date for an account
// that was already signed in. It returns at once when the token state is known.
QCoro::Task<void> VerdaleAuth::prepare()
{
    if (m_cachedRefreshToken)
        co_return;
    QPointer<VerdaleAuth> self(this);
    co_await loadToken();
    if (self)
        self->recordConnectionIfNeeded(self->m_clock.now());
}

// Appends the endpoint path to the base's own path, dropping trailing slashes first: a base path
// of "/proxy/" with "/v1/token" gives "/proxy/v1/token". The key is percent-encoded so that
// characters such as & or + stay part of its value. Needs m_config to be set.
QUrl VerdaleAuth::identityURL(const QUrl &base, const QString &path) const
{
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QStringLiteral("key=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(m_config->firebaseAPIKey())));
    return url;
}

// Sends one identity request and reports the outcome as a value, not as an exception. Members are
// used only before the wait, so this coroutine can finish after the object has been destroyed.
QCoro::Task<VerdaleAuth::Identity> VerdaleAuth::postIdentity(QNetworkRequest request, QByteArray body)
{
    restrictRedirects(request);
    QPointer<QNetworkReply> reply = m_network.manager().post(request, body);
    guardRedirects(reply);
    // Aborting makes the reply finish, which resumes the wait below, so a silent provider cannot
    // hold the caller beyond identityTimeout.
    auto timeout = m_clock.callAfter(identityTimeout, [reply] {
        if (reply)
            reply->abort();
    });
    co_await replyFinished(reply.data());
    timeout.reset();
    Identity identity;
    // The reply can be destroyed while it is awaited, for instance along with its manager; that
    // counts as a failed transport.
    if (!reply) {
        identity.transportFailed = true;
        co_return identity;
    }
    reply->deleteLater();
    // A redirect to another origin is not followed: it is the answer.
    if (const int refused = refusedRedirectStatus(reply)) {
        identity.status = refused;
        co_return identity;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived at all. An error status such as 400 is an answer and
    // is passed on with its body.
    if (!status.isValid()) {
        identity.transportFailed = true;
        co_return identity;
    }
    identity.status = status.toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // A body that is not a JSON object becomes an empty one, so callers simply find their fields
    // absent.
    identity.body = document.isObject() ? document.object() : QJsonObject{};
    co_return identity;
}

QCoro::Task<void> VerdaleAuth::signIn(QString email, QString password)
{
    if (!m_config)
        throw AuthError::notConfigured();
    setSigningIn(true);
    QPointer<VerdaleAuth> self(this);
    // Clears the signing-in flag on every way out of the coroutine, exceptions included, and skips
    // it when the object is gone.
    struct Reset {
        QPointer<VerdaleAuth> self;
        ~Reset()
        {
            if (self)
                self->setSigningIn(false);
        }
    } reset{self};

    if (!m_config->isIdentityTransportSafe())
        throw AuthError::notConfigured();
    QNetworkRequest request(
        identityURL(m_config->identitySignInURL(), QStringLiteral("/v1/accounts:signInWithPassword")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("returnSecureToken"), true}};
    const Identity reply = co_await postIdentity(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!self)
        throw AuthError::offline();
    if (reply.transportFailed)
        throw AuthError::offline();

    const auto idToken = plannerjson::text(reply.body, QStringLiteral("idToken"));
    const auto refreshToken = plannerjson::text(reply.body, QStringLiteral("refreshToken"));
    // All three are needed: a 200 that lacks either token is treated as a failed sign-in, and
    // nothing of the account on record changes.
    if (reply.status == 200 && idToken && refreshToken) {
        // Raised before the new tokens are stored, so a refresh still running for the previous
        // account finds its number outdated and cannot overwrite them.
        ++m_generation;
        m_idToken = idToken;
        m_expiresAt = m_clock.now().addMSecs(
            qint64(lifetime(plannerjson::text(reply.body, QStringLiteral("expiresIn"))) * 1000));
        storeRefreshToken(*refreshToken);
        setEmail(email);
        m_defaults->set(QString::fromLatin1(emailKey), email);
        rememberUID(plannerjson::text(reply.body, QStringLiteral("localId")));
        recordConnectionIfNeeded(m_clock.now());
        qCInfo(lcVerdaleAuth, "signed in to Verdale");
        co_return;
    }
    const auto error = plannerjson::object(reply.body, QStringLiteral("error"));
    const auto message = error ? plannerjson::text(*error, QStringLiteral("message")) : std::nullopt;
    throw AuthError::badCredentials(message ? readableFirebaseError(*message)
                                            : plannertexts::text(plannertexts::signInFailed));
}

// Maps the provider's error to a text for the user. Only the first word is compared, since details
// may follow the code: "TOO_MANY_ATTEMPTS_TRY_LATER : Access disabled" still gives the text about
// too many attempts. An unknown code is shown in full after the prefix.
QString VerdaleAuth::readableFirebaseError(const QString &message)
{
    const QStringList words = message.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString code = words.isEmpty() ? message : words.first();
    if (code == QLatin1String("EMAIL_NOT_FOUND") || code == QLatin1String("INVALID_LOGIN_CREDENTIALS") ||
        code == QLatin1String("INVALID_PASSWORD"))
        return plannertexts::text(plannertexts::noMatch);
    if (code == QLatin1String("USER_DISABLED"))
        return plannertexts::text(plannertexts::disabled);
    if (code == QLatin1String("TOO_MANY_ATTEMPTS_TRY_LATER"))
        return plannertexts::text(plannertexts::tooManyAttempts);
    if (code == QLatin1String("MISSING_PASSWORD") || code == QLatin1String("MISSING_EMAIL"))
        return plannertexts::text(plannertexts::missingCredentials);
    return plannertexts::text(plannertexts::signInFailedPrefix) + message;
}

// Gets a new ID token whatever the age of the current one. It throws notConfigured, signedOut,
// offline or the provider's status, and a rejected refresh token ends the sign-in.
QCoro::Task<QString> VerdaleAuth::refresh()
{
    if (!m_config)
        throw AuthError::notConfigured();
    QPointer<VerdaleAuth> self(this);
    co_await loadToken();
    // The order matters: self is tested first because isSignedIn() reads a member.
    if (!self || !isSignedIn())
        throw AuthError::signedOut();

    // Checked after loadToken(), because another caller may have started a refresh during that
    // wait. From here to the assignment below nothing suspends, so two callers cannot both start
    // one.
    if (m_refreshFlight)
        co_return co_await m_refreshFlight->wait();

    SharedResult<QString> flight;
    m_refreshFlight = flight;
    const quint64 generation = m_generation;
    std::optional<QString> token;
    std::exception_ptr failure;
    // The failure is held rather than thrown straight on, so that the shared flight can be closed
    // and its waiters told first.
    try {
        token = co_await performRefresh(**m_cachedRefreshToken, generation);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the result is handed out, so a waiter that calls refresh() again starts a new
    // request instead of joining the finished one.
    if (self && self->m_refreshFlight == flight)
        self->m_refreshFlight.reset();
    if (!failure) {
        flight.setValue(*token, Wake::later);
        co_return QString(*token);
    }
    flight.setError(failure, Wake::later);
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError &error) {
        // A 400 or 401 means the provider turned the refresh token down. Other statuses, such as
        // 503, and a lost connection leave the account signed in for a later try.
        const bool rejected =
            error.kind() == AuthError::Kind::server && (error.status() == 400 || error.status() == 401);
        // Only the account the refresh was made for is signed out.
        if (rejected && self && self->m_generation == generation) {
            self->signOut();
            throw AuthError::signedOut();
        }
        throw;
    }
}

// The request behind refresh(). The generation is the one read when the flight began; it is
// compared again after the wait, before any member is changed.
QCoro::Task<QString> VerdaleAuth::performRefresh(QString refreshToken, quint64 generation)
{
    if (!m_config->isIdentityTransportSafe())
        throw AuthError::notConfigured();
    QNetworkRequest request(identityURL(m_config->identityTokenURL(), QStringLiteral("/v1/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Percent-encoding keeps the form intact: a token "a+b" is sent as "a%2Bb", where a bare +
    // would be read as a space.
    const QByteArray body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
    QPointer<VerdaleAuth> self(this);
    const Identity reply = co_await postIdentity(request, body);
    if (reply.transportFailed)
        throw AuthError::offline();
    // Signed out, or signed in anew, while the provider answered: this result is stale.
    if (!self || self->m_generation != generation)
        throw AuthError::signedOut();

    const auto idToken = plannerjson::text(reply.body, QStringLiteral("id_token"));
    if (reply.status != 200 || !idToken)
        throw AuthError::server(reply.status);
    const double seconds = lifetime(plannerjson::text(reply.body, QStringLiteral("expires_in")));
    // The provider may hand out a replacement refresh token, which must be kept in place of the
    // old one. The generation stays as it is, since the account is the same.
    if (const auto newToken = plannerjson::text(reply.body, QStringLiteral("refresh_token")))
        storeRefreshToken(*newToken);
    m_idToken = idToken;
    m_expiresAt = m_clock.now().addMSecs(qint64(seconds * 1000));
    rememberUID(plannerjson::text(reply.body, QStringLiteral("user_id")));
    co_return *idToken;
}

// Returns the ID token in memory only while more than refreshMargin seconds remain, so it does not
// run out on its way to the server. Otherwise the caller waits for refresh() and gets its errors.
QCoro::Task<QString> VerdaleAuth::validToken()
{
    // co_return copies: QCoro moves from an lvalue it is given.
    if (m_idToken && m_expiresAt && m_clock.now().msecsTo(*m_expiresAt) > qint64(refreshMargin * 1000))
        co_return QString(*m_idToken);
    co_return co_await refresh();
}

// Blanks the current tokens and the API key in a text, such as an error that quotes a request's
// address.
QString VerdaleAuth::withoutSecrets(QString text) const
{
    QStringList secrets;
    if (m_cachedRefreshToken && *m_cachedRefreshToken)
        secrets.append(**m_cachedRefreshToken);
    if (m_idToken)
        secrets.append(*m_idToken);
    if (m_config)
        secrets.append(m_config->firebaseAPIKey());
    for (const QString &secret : std::as_const(secrets)) {
        // An empty search string matches between all characters, so replacing it would scatter the
        // marker through the whole text.
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("[hidden]"));
    }
    return text;
}

// Ends the sign-in on this computer without asking the provider. Removing all three stored keys
// also makes hasAccountOnRecord() false, so the next start leaves the keyring alone.
void VerdaleAuth::signOut()
{
    cancelBrowserSignIn();
    // From here a refresh still under way is outdated: its answer is discarded and its token is
    // not stored.
    ++m_generation;
    forgetRefreshToken();
    m_idToken.reset();
    m_expiresAt.reset();
    setEmail(std::nullopt);
    if (m_uid) {
        m_uid.reset();
        Q_EMIT uidChanged();
    }
    m_defaults->remove(QString::fromLatin1(emailKey));
    m_defaults->remove(QString::fromLatin1(connectedAtKey));
    m_defaults->remove(QString::fromLatin1(uidKey));
    qCInfo(lcVerdaleAuth, "signed out of Verdale");
}

// The page the browser opens. An override from the defaults counts only if it parses strictly, has
// a scheme and passes the transport check; otherwise the page under the web origin is used.
QUrl VerdaleAuth::desktopAuthURL() const
{
    if (const auto text = m_defaults->stringValue(QString::fromLatin1(desktopAuthURLKey))) {
        const QUrl url(*text, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) {
            if (VerdaleConfig::isTransportSafe(*text))
                return url;
            qCWarning(lcVerdaleAuth, "ignoring a sign-in page override over plain HTTP to another host");
        }
    }
    return QUrl(VerdaleConfig::webOrigin() + QStringLiteral("/desktop-auth"));
}

QString VerdaleAuth::desktopAuthOrigin() const
{
    const QUrl url = desktopAuthURL();
    if (url.scheme().isEmpty() || url.host().isEmpty())
        return VerdaleConfig::webOrigin();
    const QString origin = url.scheme() + QStringLiteral("://") + url.host();
    const int port = url.port();
    if (port < 0 || (port == 443 && url.scheme() == QLatin1String("https")) ||
        (port == 80 && url.scheme() == QLatin1String("http")))
        return origin;
    return origin + QLatin1Char(':') + QString::number(port);
}

// Four 32-bit words from the system generator make 16 bytes, or 32 hex digits. The value ties a
// callback to the attempt that opened the page.
QString VerdaleAuth::makeState()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

QUrl VerdaleAuth::signInPage(QUrl page, quint16 port, const QString &state)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("port"), QString::number(port));
    query.addQueryItem(QStringLiteral("state"), state);
    // Replaces any query the page address already had.
    page.setQuery(query);
    return page;
}

bool VerdaleAuth::isAcceptableCallbackPort(quint16 port, const QUrl &apiBase)
{
    const int apiPort = apiBase.port(apiBase.scheme().toLower() == QLatin1String("http") ? 80 : 443);
    return port >= 1024 && port != apiPort;
}

// Ends a browser sign-in if one is open; with none it only makes sure the waiting flag is off.
// Both signOut() and a new signInWithGoogle() begin with it.
void VerdaleAuth::cancelBrowserSignIn()
{
    if (m_loopback) {
        // Kept in a local because ending the wait can let signInWithGoogle() clean up and reset
        // m_loopback. deleteLater() keeps the object alive until the event loop runs again.
        LoopbackAuthServer *server = m_loopback;
        server->cancel();
        server->stop();
        server->deleteLater();
    }
    m_loopback = nullptr;
    setWaitingForBrowser(false);
}

// Opens the sign-in page with a loopback port and a state, waits for the page to post back, then
// proves the received refresh token with a real refresh. A second call cancels the first, so only
// one server is current.
QCoro::Task<void> VerdaleAuth::signInWithGoogle()
{
    if (!m_config)
        throw AuthError::notConfigured();
    cancelBrowserSignIn();

    const QString state = makeState();
    auto *server = new LoopbackAuthServer(desktopAuthOrigin(), state, m_clock, this);
    m_loopback = server;
    quint16 port = 0;
    try {
        port = server->start();
    } catch (const LoopbackAuthServer::ServerError &) {
        throw AuthError::offline();
    }

    if (!isAcceptableCallbackPort(port, m_config->apiBaseURL())) {
        server->stop();
        throw AuthError::offline();
    }
    const QUrl page = signInPage(desktopAuthURL(), port, state);
    if (!page.isValid()) {
        server->stop();
        throw AuthError::notConfigured();
    }

    setWaitingForBrowser(true);
    QPointer<VerdaleAuth> self(this);
    QPointer<LoopbackAuthServer> guardedServer(server);
    auto cleanUp = [self, guardedServer] {
        if (!self)
            return;
        self->setWaitingForBrowser(false);
        // A newer attempt may have put its own server in m_loopback, and that one must not be
        // deleted here.
        if (self->m_loopback == guardedServer) {
            if (guardedServer)
                guardedServer->deleteLater();
            self->m_loopback = nullptr;
        }
    };

    // A browser that fails to open is only logged; the wait goes on until a callback, a
    // cancellation or the browserWait limit.
    if (!m_opener.open(page))
        qCWarning(lcVerdaleAuth, "no browser took the sign-in page");
    qCInfo(lcVerdaleAuth, "waiting for the browser to finish Google sign-in");

    LoopbackAuthServer::Callback callback;
    try {
        callback = co_await server->waitForCallback(browserWait);
    } catch (...) {
        cleanUp();
        throw;
    }
    if (!self)
        throw LoopbackAuthServer::ServerError(LoopbackAuthServer::ServerError::Kind::cancelled);
    if (callback.state != state) {
        qCCritical(lcVerdaleAuth, "state mismatch on the loopback callback");
        cleanUp();
        throw AuthError::badCredentials(plannertexts::text(plannertexts::stateMismatch));
    }

    // The old ID token is dropped together with the generation change, so validToken() cannot hand
    // out the previous account's token while the new one is being proven.
    ++m_generation;
    m_idToken.reset();
    m_expiresAt.reset();
    storeRefreshToken(callback.refreshToken);
    try {
        co_await refresh();
    } catch (const AuthError &error) {
        if (self) {
            // An unproven token is not kept; the sign-out of a rejected one already dropped it.
            if (self->isSignedIn())
                self->forgetRefreshToken();
            cleanUp();
        }
        if (error.kind() == AuthError::Kind::offline)
            throw AuthError::offline();
        throw AuthError::badCredentials(plannertexts::text(plannertexts::notAccepted));
    }
    if (!self)
        co_return;
    // The account details are recorded only after the refresh succeeded, so a token that was
    // turned down leaves no email or date behind.
    setEmail(callback.email);
    if (callback.email)
        m_defaults->set(QString::fromLatin1(emailKey), *callback.email);
    rememberUID(callback.uid);
    recordConnectionIfNeeded(m_clock.now());
    qCInfo(lcVerdaleAuth, "signed in to Verdale with Google");
    cleanUp();
}

} // namespace stillwick
