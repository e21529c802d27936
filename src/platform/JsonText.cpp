#include "JsonText.h"

#include <QList>

namespace stillwick::JsonText {

QJsonDocument parse(const QByteArray &json, QJsonParseError *error)
{
    // In UTF-8 these three bytes only ever encode U+FEFF. Inside a text value the escape stands
    // for the same character and survives; anywhere else it is as invalid as the raw character.
    static const QByteArray mark("\xEF\xBB\xBF");
    static const QByteArray escape("\\ufeff");
    const qsizetype start = json.startsWith(mark) ? mark.size() : 0;
    qsizetype at = json.indexOf(mark, start);
    if (at < 0)
        return QJsonDocument::fromJson(json, error);

    QByteArray escaped;
    escaped.reserve(json.size() + 16);
    QList<qsizetype> marks; // where each escape starts in `escaped`
    qsizetype from = 0;
    for (; at >= 0; at = json.indexOf(mark, from)) {
        escaped.append(json.constData() + from, at - from);
        marks.append(escaped.size());
        escaped.append(escape);
        from = at + mark.size();
    }
    escaped.append(json.constData() + from, json.size() - from);
    const QJsonDocument document = QJsonDocument::fromJson(escaped, error);
    if (error && error->error != QJsonParseError::NoError) {
        // Point at the byte of the text as given.
        qsizetype shift = 0;
        for (const qsizetype position : std::as_const(marks)) {
            if (position < error->offset)
                shift += escape.size() - mark.size();
        }
        error->offset -= int(shift);
    }
    return document;
}

} // namespace stillwick::JsonText
