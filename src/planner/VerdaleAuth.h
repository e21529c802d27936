#pragma once

#include "KeychainStore.h"
#include "NetworkAccess.h"
#include "PlannerError.h"
#include "VerdaleConfig.h"
#include "platform/Coroutines.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkReply;
class QNetworkRequest;

namespace stillwick {

class Clock;
class Defaults;
class LoopbackAuthServer;
class UrlOpener;

// The planner account on this computer: signs in by password at the identity provider or
// through the browser, keeps the refresh token in the keyring (and in memory), trades it for
// short-lived ID tokens, and signs out. Signed in means: a refresh token is held.
class VerdaleAuth final : public QObject {
    Q_OBJECT
public:
    class AuthError final : public PlannerError {
    public:
        enum class Kind { badCredentials, server, notConfigured, offline, signedOut };
        static AuthError badCredentials(QString text)
        {
            return AuthError(Kind::badCredentials, 0, std::move(text));
        }
        static AuthError server(int status) { return AuthError(Kind::server, status, {}); }
        static AuthError notConfigured() { return AuthError(Kind::notConfigured, 0, {}); }
        static AuthError offline() { return AuthError(Kind::offline, 0, {}); }
        static AuthError signedOut() { return AuthError(Kind::signedOut, 0, {}); }

        Kind kind() const { return m_kind; }
        int status() const { return m_status; }
        QString message() const override;
        bool operator==(const AuthError &other) const
        {
            return m_kind == other.m_kind && m_status == other.m_status && m_text == other.m_text;
        }

    private:
        AuthError(Kind kind, int status, QString text)
            : m_kind(kind), m_status(status), m_text(std::move(text))
        {
        }
        Kind m_kind;
        int m_status;
        QString m_text;
    };

    static constexpr double refreshMargin = 300;
    static constexpr double identityTimeout = 60;
    static constexpr double browserWait = 180;
    static constexpr const char *emailKey = "verdaleEmail";
    static constexpr const char *uidKey = "verdaleUID";
    static constexpr const char *connectedAtKey = "verdaleConnectedAt";
    static constexpr const char *desktopAuthURLKey = "verdaleDesktopAuthURL";

    VerdaleAuth(std::optional<VerdaleConfig> config, NetworkAccess network, KeychainStore keychain,
                std::shared_ptr<Defaults> defaults, Clock &clock, UrlOpener &opener,
                QObject *parent = nullptr);
    ~VerdaleAuth() override;

    const std::optional<VerdaleConfig> &config() const { return m_config; }
    std::optional<QString> email() const { return m_email; }
    std::optional<QString> uid() const { return m_uid; }
    bool isSigningIn() const { return m_isSigningIn; }
    bool isWaitingForBrowser() const { return m_isWaitingForBrowser; }
    bool isSignedIn() const { return m_cachedRefreshToken.has_value() && m_cachedRefreshToken->has_value(); }
    std::optional<QDateTime> connectedSince() const;
    // Why the sign-in cannot be kept in the keyring; empty when it can.
    QString keyringProblem() const { return m_keyringProblem; }

    // Reads the refresh token from the keyring once, then records the first connection. With no
    // account on record in the preferences (a sign-in leaves its user id, email and first
    // connection there) the keyring is not asked.
    QCoro::Task<void> prepare();
    QCoro::Task<void> signIn(QString email, QString password);
    // Trades the refresh token for a new ID token; concurrent calls share one request.
    QCoro::Task<QString> refresh();
    // The ID token while more than refreshMargin seconds remain, else refresh().
    QCoro::Task<QString> validToken();
    void signOut();
    void recordConnectionIfNeeded(const QDateTime &now);
    static QString readableFirebaseError(const QString &message);
    // The text with every secret this service holds (the refresh and ID tokens, the API key)
    // replaced by "[hidden]", for texts that leave the app, such as a copied report.
    QString withoutSecrets(QString text) const;

    // Browser sign-in through the desktop sign-in page and a loopback callback.
    QCoro::Task<void> signInWithGoogle();
    void cancelBrowserSignIn();
    QUrl desktopAuthURL() const;
    QString desktopAuthOrigin() const;
    static QString makeState();
    // The sign-in page with its query replaced by the loopback port and the state.
    static QUrl signInPage(QUrl page, quint16 port, const QString &state);
    // A port the page may be told to answer on: not a privileged one, and not the API's own.
    static bool isAcceptableCallbackPort(quint16 port, const QUrl &apiBase);

Q_SIGNALS:
    void emailChanged();
    void uidChanged();
    void isSigningInChanged();
    void isWaitingForBrowserChanged();
    void signedInChanged();
    void keyringProblemChanged();

private:
    struct Identity;
    QCoro::Task<void> loadToken();
    bool hasAccountOnRecord() const;
    QCoro::Task<QString> performRefresh(QString refreshToken, quint64 generation);
    QCoro::Task<Identity> postIdentity(QNetworkRequest request, QByteArray body);
    void storeRefreshToken(const QString &token);
    void forgetRefreshToken();
    void noteKeyringResult(SecretStore::Status status, const QString &error);
    void rememberUID(const std::optional<QString> &uid);
    void setEmail(const std::optional<QString> &email);
    void setSigningIn(bool value);
    void setWaitingForBrowser(bool value);
    void setCachedRefreshToken(std::optional<std::optional<QString>> token);
    QUrl identityURL(const QUrl &base, const QString &path) const;

    std::optional<VerdaleConfig> m_config;
    NetworkAccess m_network;
    KeychainStore m_keychain;
    std::shared_ptr<Defaults> m_defaults;
    Clock &m_clock;
    UrlOpener &m_opener;

    std::optional<QString> m_email;
    std::optional<QString> m_uid;
    bool m_isSigningIn = false;
    bool m_isWaitingForBrowser = false;
    QPointer<LoopbackAuthServer> m_loopback;
    std::optional<QString> m_idToken;
    std::optional<QDateTime> m_expiresAt;
    // Outer none: not read yet. Inner none: read, no token.
    std::optional<std::optional<QString>> m_cachedRefreshToken;
    QString m_keyringProblem;
    // Moves on at every sign-in and sign-out, so work begun for an earlier account is dropped.
    quint64 m_generation = 0;
    // The one refresh in flight and the one keyring read under way, which later callers join.
    std::optional<SharedResult<QString>> m_refreshFlight;
    std::optional<Completion> m_tokenLoad;
};

} // namespace stillwick
