#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace stillwick {

class Defaults;

// Where the planner API and its identity provider live, and the provider's API key (a
// configuration value, not a secret). Absent (load() gives none) when the planner is not
// configured: the base address does not parse or there is no key.
class VerdaleConfig {
public:
    // The planner's web origin; the default API base, the sign-in page and its origin build on it.
    static QString webOrigin();
    static constexpr const char *resourcePath = ":/Verdale.json";

    // Read-only user-defaults overrides.
    static constexpr const char *apiBaseURLKey = "verdaleAPIBaseURL";
    static constexpr const char *apiKeyKey = "verdaleFirebaseAPIKey";
    // Ours, beside the planner's: the identity provider's two hosts (scheme, host and port).
    static constexpr const char *identitySignInURLKey = "verdaleIdentitySignInURL";
    static constexpr const char *identityTokenURLKey = "verdaleIdentityTokenURL";

    VerdaleConfig(const QString &apiBaseURL, const QString &firebaseAPIKey,
                  const QString &identitySignInURL = QString::fromLatin1(defaultIdentitySignInURL),
                  const QString &identityTokenURL = QString::fromLatin1(defaultIdentityTokenURL));

    // Overrides first, then the JSON configuration file (keys "APIBaseURL", "FirebaseAPIKey"),
    // then the built-in base address; there is no built-in key. Never writes anything.
    static std::optional<VerdaleConfig> load(const QString &configurationFile, const Defaults &defaults);

    QUrl apiBaseURL() const { return m_apiBaseURL; }
    QString firebaseAPIKey() const { return m_firebaseAPIKey; }
    QUrl identitySignInURL() const { return m_identitySignInURL; }
    QUrl identityTokenURL() const { return m_identityTokenURL; }

    // Requests may go to the API: https, or plain http to "localhost" or "127.0.0.1" as written.
    bool isTransportSafe() const { return isTransportSafe(m_apiBaseText); }
    bool isIdentityTransportSafe() const
    {
        return isTransportSafe(m_identitySignInText) && isTransportSafe(m_identityTokenText);
    }
    static bool isTransportSafe(const QString &urlText);

    bool operator==(const VerdaleConfig &other) const;

    static constexpr const char *defaultIdentitySignInURL = "https://identitytoolkit.googleapis.com";
    static constexpr const char *defaultIdentityTokenURL = "https://securetoken.googleapis.com";

private:
    QString m_apiBaseText;
    QUrl m_apiBaseURL;
    QString m_firebaseAPIKey;
    QString m_identitySignInText;
    QUrl m_identitySignInURL;
    QString m_identityTokenText;
    QUrl m_identityTokenURL;
};

} // namespace stillwick
