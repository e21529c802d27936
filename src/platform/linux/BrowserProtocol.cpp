/*
 * Judges messages between extension, host and app by their shape alone, keeping no state, so a
 * check can run at any time and in any order. A check hands back the first problem as text, or an
 * empty string when it finds none. The public functions choose the rules by the message's type and
 * leave single fields to the small helpers. A successful reply takes two steps: checkFromExtension
 * accepts its envelope, then checkResult judges the result against the type of the request it
 * answers.
 */
#include "BrowserProtocol.h"

#include "platform/Paths.h"

#include <QJsonValue>
#include <cmath>

namespace stillwick::BrowserProtocol {
namespace {

constexpr qsizetype maxNameLength = 64;
constexpr qsizetype maxErrorLength = 200;
constexpr qsizetype maxOriginLength = 512;
// Request ids are counted by the app; tab ids are the browser's, JavaScript safe integers.
constexpr double maxRequestId = 2147483647.0;
// Up to this value a double holds each whole number exactly; beyond it neighbouring ids could
// become the same number.
constexpr double maxTabId = 9007199254740991.0;

// Qt hands JSON numbers out as doubles, so 7.0 passes as 7 while 7.5 fails. A missing key gives an
// undefined value, which is no double and fails too. Both bounds are included.
bool isWhole(const QJsonValue &value, double low, double high)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number == std::floor(number) && number >= low && number <= high;
}

// A missing key fails as "must be a text". Length counts UTF-16 units, so an emoji outside the
// basic plane takes two.
QString checkText(const QJsonObject &message, const char *key, qsizetype maxLength, bool allowEmpty = false)
{
    const QJsonValue value = message.value(QLatin1String(key));
    if (!value.isString())
        return QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key));
    const QString text = value.toString();
    if (text.size() > maxLength)
        return QStringLiteral("\"%1\" is longer than %2 characters").arg(QLatin1String(key)).arg(maxLength);
    if (!allowEmpty && text.isEmpty())
        return QStringLiteral("\"%1\" is empty").arg(QLatin1String(key));
    return {};
}

QString checkBool(const QJsonObject &message, const char *key)
{
    if (!message.value(QLatin1String(key)).isBool())
        return QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key));
    return {};
}

QString checkProtocol(const QJsonObject &message)
{
    const QJsonValue protocol = message.value(QLatin1String("protocol"));
    // This upper bound is also the largest int, so the toInt() calls below cannot fall back to
    // their default of 0.
    if (!isWhole(protocol, 1, maxRequestId))
        return QStringLiteral("\"protocol\" must be a positive whole number");
    if (protocol.toInt() != version)
        return QStringLiteral("protocol %1 is not spoken here (this side speaks %2)")
            .arg(protocol.toInt())
            .arg(version);
    return {};
}

// The list is built before the call, so later checks run even when an earlier one failed: none may
// rely on another having passed. Their order decides which problem is reported.
QString firstError(std::initializer_list<QString> errors)
{
    for (const QString &error : errors) {
        if (!error.isEmpty())
            return error;
    }
    return {};
}

} // namespace

QString chromiumOrigin()
{
    return QStringLiteral("chrome-extension://%1/").arg(QLatin1String(chromiumExtensionId));
}

QString socketPath()
{
    return Paths::runtimeFolder() + QStringLiteral("/stillwick-browser-bridge");
}

QString checkFromExtension(const QJsonObject &message)
{
    // A missing or non-text type reads as empty and ends at the unknown-type answer.
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("hello")) {
        return firstError({checkProtocol(message), checkText(message, "browser", maxNameLength),
                           checkText(message, "version", maxNameLength)});
    }
    if (type == QLatin1String("reply")) {
        if (!isWhole(message.value(QLatin1String("id")), 1, maxRequestId))
            return QStringLiteral("\"id\" must be a positive whole number");
        if (const QString error = checkBool(message, "ok"); !error.isEmpty())
            return error;
        if (message.value(QLatin1String("ok")).toBool()) {
            // The reply does not name its request's type, so the contents wait for checkResult.
            if (!message.value(QLatin1String("result")).isObject())
                return QStringLiteral("\"result\" must be an object");
            return {};
        }
        // A refusal must carry "error" as text, though it may be empty.
        return checkText(message, "error", maxErrorLength, true);
    }
    return QStringLiteral("unknown message type from the extension");
}

QString checkRequest(const QJsonObject &message)
{
    if (!isWhole(message.value(QLatin1String("id")), 1, maxRequestId))
        return QStringLiteral("\"id\" must be a positive whole number");
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("frontTab"))
        return {};
    if (type == QLatin1String("closeTab") || type == QLatin1String("blankTab")) {
        // Zero is a valid tab id, whereas request ids start at 1.
        if (!isWhole(message.value(QLatin1String("tabId")), 0, maxTabId))
            return QStringLiteral("\"tabId\" must be a whole number");
        // Leaving "url" out is fine, but once present it must be text: null is refused, an empty
        // string is not.
        if (message.contains(QLatin1String("url")))
            return checkText(message, "url", maxUrlLength, true);
        return {};
    }
    return QStringLiteral("unknown request type");
}

QString checkHostHello(const QJsonObject &message)
{
    if (message.value(QLatin1String("type")).toString() != QLatin1String("host"))
        return QStringLiteral("the first message must introduce the host");
    return firstError({checkProtocol(message), checkText(message, "origin", maxOriginLength)});
}

// The caller passes the type of the request it sent, as the result itself does not tell.
QString checkResult(const QString &requestType, const QJsonObject &result)
{
    if (requestType == QLatin1String("frontTab")) {
        if (const QString error = checkBool(result, "window"); !error.isEmpty())
            return error;
        // Without a window there is no tab to describe, so {"window":false} is complete and other
        // fields go unread.
        if (!result.value(QLatin1String("window")).toBool())
            return {};
        if (const QString error =
                firstError({checkText(result, "url", maxUrlLength, true), checkBool(result, "lastTab")});
            !error.isEmpty())
            return error;
        if (!isWhole(result.value(QLatin1String("tabId")), 0, maxTabId))
            return QStringLiteral("\"tabId\" must be a whole number");
        if (result.contains(QLatin1String("focused")))
            return checkBool(result, "focused");
        return {};
    }
    // A missing outcome becomes empty text, which matches none of the accepted words below.
    const QString outcome = result.value(QLatin1String("outcome")).toString();
    if (requestType == QLatin1String("closeTab")) {
        // The only tab of the only window is blanked instead: closing it would close the browser.
        if (outcome != QLatin1String("closed") && outcome != QLatin1String("blanked"))
            return QStringLiteral("\"outcome\" must be \"closed\" or \"blanked\"");
        return {};
    }
    if (requestType == QLatin1String("blankTab")) {
        if (outcome != QLatin1String("blanked"))
            return QStringLiteral("\"outcome\" must be \"blanked\"");
        return {};
    }
    // A new request type needs a branch here as well as in checkRequest, or its successful answers
    // end here.
    return QStringLiteral("unknown request type");
}

} // namespace stillwick::BrowserProtocol
