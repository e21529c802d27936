/*
 * Maps category ids to a display name and colour, and parses hex colour text into numbers. Lookups
 * rank the built-in list first, then the account's own entries, then an entry named by humanize
 * with the fallback colour. resolve answers for one id, while catalogue builds the whole list and
 * turns to resolve for ids that neither list holds. Only the built-in list, built on first use, is
 * kept between calls.
 */
#include "VerdaleCategory.h"

#include <QSet>

namespace stillwick {
namespace {

// Blanks and tabs only: a line break makes an id non-blank.
bool isBlank(const QString &text)
{
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

const QList<VerdaleCategory> &VerdaleCategory::defaults()
{
    static const QList<VerdaleCategory> list = {
        {QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#3b82f6")},
        {QStringLiteral("personal"), QStringLiteral("Personal"), QStringLiteral("#8b5cf6")},
        {QStringLiteral("health"), QStringLiteral("Health"), QStringLiteral("#10b981")},
        {QStringLiteral("study"), QStringLiteral("Study"), QStringLiteral("#f59e0b")},
        {QStringLiteral("finance"), QStringLiteral("Finance"), QStringLiteral("#14b8a6")},
        {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("#ec4899")},
        {QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("#64748b")},
    };
    return list;
}

QString VerdaleCategory::humanize(const QString &id)
{
    QString spaced = id;
    // Both separators become spaces and empty pieces are skipped, so "deep__work-" gives "Deep
    // Work", while "__" leaves no piece and comes back as it was.
    spaced.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    const QStringList pieces = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return id;
    QStringList words;
    for (const QString &piece : pieces) {
        // The first character may be a surrogate pair or upper-case to two characters.
        const int firstLength = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        words.append(piece.left(firstLength).toUpper() + piece.mid(firstLength));
    }
    return words.join(QLatin1Char(' '));
}

std::optional<VerdaleCategory> VerdaleCategory::resolve(const std::optional<QString> &id,
                                                        const QList<VerdaleCategory> &custom)
{
    // An empty id counts as blank too, since isBlank finds no character in it to object to.
    if (!id || isBlank(*id))
        return std::nullopt;
    for (const VerdaleCategory &category : defaults()) {
        if (category.id == *id)
            return category;
    }
    // Reached only when no built-in id matched, so an account category that reuses the id "work"
    // does not replace the built-in one.
    for (const VerdaleCategory &category : custom) {
        if (category.id == *id)
            return category;
    }
    return VerdaleCategory{*id, humanize(*id), QString::fromLatin1(fallbackColorHex)};
}

QList<VerdaleCategory> VerdaleCategory::catalogue(const QList<VerdaleCategory> &custom,
                                                  const QList<std::optional<QString>> &seenIDs)
{
    QList<VerdaleCategory> result = defaults();
    QSet<QString> seen;
    for (const VerdaleCategory &category : result)
        seen.insert(category.id);
    for (const VerdaleCategory &category : custom) {
        if (seen.contains(category.id))
            continue;
        seen.insert(category.id);
        result.append(category);
    }
    for (const std::optional<QString> &id : seenIDs) {
        if (!id || seen.contains(*id) || isBlank(*id))
            continue;
        // The ids of both lists are already in seen, so resolve yields the fallback here; the
        // insert below stops a repeated id from being added twice.
        if (auto category = resolve(id, custom))
            result.append(*category);
        seen.insert(*id);
    }
    return result;
}

std::optional<VerdaleCategory::Color> VerdaleCategory::color(const std::optional<QString> &hex)
{
    if (!hex)
        return std::nullopt;
    QString text = hex->trimmed().toLower();
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    // The short form doubles each digit: "1af" becomes "11aaff".
    if (text.size() == 3)
        text = QString(2, text[0]) + QString(2, text[1]) + QString(2, text[2]);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    // toInt below gets no success flag and yields 0 for bad digits, so each character is checked
    // first.
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return std::nullopt;
    }
    // A pair of digits is scaled to 0..1: "80" is 128, and 128 / 255 is about 0.502.
    auto component = [&](int index) { return text.mid(index * 2, 2).toInt(nullptr, 16) / 255.0; };
    return Color{component(0), component(1), component(2), text.size() == 8 ? component(3) : 1.0};
}

} // namespace stillwick
