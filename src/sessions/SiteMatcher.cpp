/*
 * Reduces an address to a bare host by cutting pieces off one working string, and matches by
 * running both the address and each blocked entry through that same reduction. The cuts depend on
 * their order, since each one assumes the earlier ones are done. Text that is not a dotted ASCII
 * host gives nothing.
 */
#include "SiteMatcher.h"

#include <QTextBoundaryFinder>

namespace stillwick {
namespace {

// A delimiter only counts where it stands as characters of its own: at user-perceived
// character boundaries on both sides, not where a combining mark, a joiner or a modifier
// makes it part of another character.
bool standsAlone(const QString &text, qsizetype at, qsizetype length)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(at);
    if (!characters.isAtBoundary())
        return false;
    characters.setPosition(at + length);
    return characters.isAtBoundary();
}

qsizetype firstIndex(const QString &text, const QString &needle)
{
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        if (standsAlone(text, at, needle.size()))
            return at;
    }
    return -1;
}

qsizetype lastIndex(const QString &text, const QString &needle)
{
    // The guard at 0 matters: a start position of -1 means "from the last character" to
    // lastIndexOf(), so a rejected match at the front would restart the search forever.
    for (qsizetype at = text.lastIndexOf(needle); at >= 0;
         at = at > 0 ? text.lastIndexOf(needle, at - 1) : -1) {
        if (standsAlone(text, at, needle.size()))
            return at;
    }
    return -1;
}

bool isHostCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-';
}

} // namespace

std::optional<QString> SiteMatcher::normalize(const QString &input)
{
    QString text = input.trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;

    if (const qsizetype at = firstIndex(text, QStringLiteral("://")); at >= 0)
        text = text.mid(at + 3);
    // The path goes before the "@" search, or "example.com/@name" would come out as "name".
    for (const QString &cut : {QStringLiteral("/"), QStringLiteral("?"), QStringLiteral("#")}) {
        if (const qsizetype at = firstIndex(text, cut); at >= 0)
            text.truncate(at);
    }
    if (const qsizetype at = lastIndex(text, QStringLiteral("@")); at >= 0)
        text = text.mid(at + 1);
    if (const qsizetype at = firstIndex(text, QStringLiteral(":")); at >= 0)
        text.truncate(at);
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.startsWith(QStringLiteral("www.")))
        text.remove(0, 4);

    if (!text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(' ')))
        return std::nullopt;
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), isHostCharacter))
        return std::nullopt;
    if (text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')))
        return std::nullopt;
    return text;
}

std::optional<QString> SiteMatcher::match(const QString &url, const QStringList &blockedSites)
{
    const std::optional<QString> host = normalize(url);
    if (!host)
        return std::nullopt;
    for (const QString &entry : blockedSites) {
        const std::optional<QString> domain = normalize(entry);
        if (!domain)
            continue;
        // The added dot keeps the match on label borders: "example.com" covers "m.example.com" but
        // not "notexample.com".
        if (*host == *domain || host->endsWith(QString(QLatin1Char('.') + *domain)))
            return domain;
    }
    return std::nullopt;
}

} // namespace stillwick
