/*
 * Settles the planner's addresses and API key from three layers, user defaults, a JSON file and
 * built-in values, into one value object, or none when a required piece is unusable. load() does
 * all the validating; the constructor stores what it is given. Each address is kept both as text
 * and as a QUrl, because the transport check judges the text while requests and comparison use the
 * parsed form. Whether an address may be contacted is a separate question, put to
 * isTransportSafe() after loading.
 */
#include "VerdaleConfig.h"

#include "planner/Logging.h"
#include "platform/Defaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#ifndef STILLWICK_VERDALE_WEB_ORIGIN
#define STILLWICK_VERDALE_WEB_ORIGIN "https://verdale.app"
#endif

namespace stillwick {
namespace {

// An unreadable file, malformed JSON and a top-level array all give an empty object, so load()
// moves on to its next source.
QJsonObject readConfigurationFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject{};
}

// Absolute addresses only: a base must carry a scheme to be usable.
std::optional<QUrl> parse(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

QString identityURL(const Defaults &defaults, const char *key, const char *builtIn)
{
    return defaults.stringValue(QString::fromLatin1(key)).value_or(QString::fromLatin1(builtIn));
}

} // namespace

QString VerdaleConfig::webOrigin()
{
    return QStringLiteral(STILLWICK_VERDALE_WEB_ORIGIN);
}

VerdaleConfig::VerdaleConfig(const QString &apiBaseURL, const QString &firebaseAPIKey,
                             const QString &identitySignInURL, const QString &identityTokenURL)
    : m_apiBaseText(apiBaseURL), m_apiBaseURL(apiBaseURL), m_firebaseAPIKey(firebaseAPIKey),
      m_identitySignInText(identitySignInURL), m_identitySignInURL(identitySignInURL),
      m_identityTokenText(identityTokenURL), m_identityTokenURL(identityTokenURL)
{
}

std::optional<VerdaleConfig> VerdaleConfig::load(const QString &configurationFile, const Defaults &defaults)
{
    const QJsonObject file = readConfigurationFile(configurationFile);

    QString base = webOrigin() + QStringLiteral("/api");
    if (const auto override = defaults.stringValue(QString::fromLatin1(apiBaseURLKey)))
        base = *override; // used as it stands, even when empty
    else if (file.value(QLatin1String("APIBaseURL")).isString())
        base = file.value(QLatin1String("APIBaseURL")).toString();

    // An override that is present but empty still hides the file's key, and then fails the check
    // below.
    std::optional<QString> key = defaults.stringValue(QString::fromLatin1(apiKeyKey));
    if (!key && file.value(QLatin1String("FirebaseAPIKey")).isString())
        key = file.value(QLatin1String("FirebaseAPIKey")).toString();

    if (!parse(base) || !key || key->isEmpty())
        return std::nullopt;

    // These two have no entry in the file: either the override or the built-in address applies.
    const QString signIn = identityURL(defaults, identitySignInURLKey, defaultIdentitySignInURL);
    const QString token = identityURL(defaults, identityTokenURLKey, defaultIdentityTokenURL);
    if (!parse(signIn) || !parse(token)) {
        qCWarning(lcVerdaleAuth,
                  "the identity provider override is not an address; Verdale is not configured");
        return std::nullopt;
    }
    return VerdaleConfig(base, *key, signIn, token);
}

bool VerdaleConfig::isTransportSafe(const QString &urlText)
{
    // The host is judged as written: QUrl would fold "LOCALHOST" to lower case.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*):(?://(?:[^@/?#]*@)?(\[[^\]]*\]|[^:/?#]*))?)"));
    const QRegularExpressionMatch match = pattern.match(urlText);
    if (!match.hasMatch() || !QUrl(urlText).isValid())
        return false;
    const QString scheme = match.captured(1).toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QString host = match.captured(2);
    return scheme == QLatin1String("http") &&
           (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"));
}

// The kept texts take no part, so spellings that QUrl normalises, such as the case of a host,
// compare equal.
bool VerdaleConfig::operator==(const VerdaleConfig &other) const
{
    return m_apiBaseURL == other.m_apiBaseURL && m_firebaseAPIKey == other.m_firebaseAPIKey &&
           m_identitySignInURL == other.m_identitySignInURL && m_identityTokenURL == other.m_identityTokenURL;
}

} // namespace stillwick
