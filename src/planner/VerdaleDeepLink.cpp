/*
 * Turns a "stillwick:" address into a focus or open value. A wrong scheme, a newer grammar, an
 * unknown route or a missing task ID rejects the whole link, while an unusable optional field is
 * merely left unset. The query is decoded once, then queryValue() filters each field and
 * decimalInteger() reads the numeric ones.
 */
#include "VerdaleDeepLink.h"

#include <QTextBoundaryFinder>
#include <QUrlQuery>

namespace stillwick {
namespace {

constexpr int maximumValueLength = 200;

// Counts grapheme clusters, not QChars: "e" plus a combining accent is 1. The finder returns -1
// past the end, which stops the loop.
int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The first item named `key` decides; blank, missing or overlong values count as absent.
std::optional<QString> queryValue(const QList<QPair<QString, QString>> &items, const QString &key)
{
    for (const auto &item : items) {
        if (item.first != key)
            continue;
        const QString value = item.second.trimmed();
        // Returns instead of trying later duplicates: "taskId=&taskId=7" counts as absent.
        if (value.isEmpty() || perceivedLength(value) > maximumValueLength)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Optional sign, digits only, within 64 bits.
std::optional<qint64> decimalInteger(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString digits = *text;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const QString magnitude = negative ? digits.mid(1) : digits;
    if (magnitude.isEmpty())
        return std::nullopt;
    // With only digits left after the sign, toLongLong() can fail only on range, as with
    // 9223372036854775808.
    for (QChar c : magnitude) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<VerdaleDeepLink> VerdaleDeepLink::parse(const QUrl &url)
{
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("stillwick"))
        return std::nullopt;

    // Values are percent-decoded; a plus sign stays a plus sign.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);

    // A missing or unreadable version passes like version 1; "v=2" is refused.
    if (const auto version = decimalInteger(queryValue(items, QStringLiteral("v"))); version && *version > 1)
        return std::nullopt;

    QString route = url.host();
    if (route.isEmpty()) {
        route = url.path();
        while (route.startsWith(QLatin1Char('/')))
            route.remove(0, 1);
        while (route.endsWith(QLatin1Char('/')))
            route.chop(1);
    }
    route = route.toLower();

    if (route == QLatin1String("open"))
        return open();
    if (route != QLatin1String("focus"))
        return std::nullopt;

    const auto taskID = queryValue(items, QStringLiteral("taskId"));
    if (!taskID)
        return std::nullopt;
    Focus link;
    link.taskID = *taskID;
    link.masterID = queryValue(items, QStringLiteral("masterId"));
    link.categoryID = queryValue(items, QStringLiteral("categoryId"));
    link.weekID = queryValue(items, QStringLiteral("weekId"));
    link.dayID = queryValue(items, QStringLiteral("dayId"));
    link.title = queryValue(items, QStringLiteral("title"));
    link.uid = queryValue(items, QStringLiteral("uid"));
    // Clamped as 64 bits before narrowing, so a huge value cannot wrap: 500 becomes 240 and 0
    // becomes 1.
    if (const auto minutes = decimalInteger(queryValue(items, QStringLiteral("minutes"))))
        link.minutes = int(std::clamp<qint64>(*minutes, 1, 240));
    return focus(std::move(link));
}

} // namespace stillwick
