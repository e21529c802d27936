/*
 * Checks JSON bodies against fixed shapes and answers with text: an empty string means the body is
 * accepted, anything else is the first problem found, worded for a reader. The public functions
 * all begin with checkKeys, which settles key names, presence and JSON types from a table. Where
 * values have further limits, a second stage checks allowed words, number ranges, week form and
 * time order. That stage relies on the first having passed, since it reads values without testing
 * their type again. No state is kept between calls beyond constant lists and compiled patterns.
 */
#include "Contracts.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace contracts {
namespace {

// What a value may be at the first stage. Plain text lets an empty string through; integer
// concerns the value, because JSON has a single number type.
enum class Kind { text, nonEmptyText, integer, instant, object };

// One row of a body's table. A key that is not required may be left out, but once present it must
// still match its kind.
struct Key {
    const char *name;
    Kind kind;
    bool required;
};

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// An instant as the planner takes it: UTC, suffix Z, whole seconds.
bool isInstant(const QJsonValue &value)
{
    // Both tests are needed. Qt's ISO parser also takes other forms, such as an offset in place of
    // Z, so the pattern fixes the shape; the pattern alone would pass 2026-02-30T10:00:00Z, which
    // the parser refuses.
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)"));
    return value.isString() && form.match(value.toString()).hasMatch() &&
           QDateTime::fromString(value.toString(), Qt::ISODate).isValid();
}

// Gives the whole number held by a JSON number, or nothing if it is not one: 3.0 gives 3, while
// 2.5 and the string "3" give nothing.
std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bound is 2 to the power 53, up to which a double holds every whole number exactly. It
    // also keeps the cast below in range: 1e300 is whole, but converting it to qint64 would be
    // undefined.
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

// Returns only the end of a sentence, such as "must be a string"; callers put the quoted key in
// front.
QString typeProblem(const QJsonValue &value, Kind kind)
{
    switch (kind) {
    case Kind::text:
        return value.isString() ? QString() : QStringLiteral("must be a string");
    case Kind::nonEmptyText:
        return value.isString() && !value.toString().isEmpty() ? QString()
                                                               : QStringLiteral("must be a non-empty string");
    case Kind::integer:
        return integer(value) ? QString() : QStringLiteral("must be an integer");
    case Kind::instant:
        return isInstant(value)
                   ? QString()
                   : QStringLiteral("must be an ISO 8601 instant in UTC with whole seconds and Z");
    case Kind::object:
        return value.isObject() ? QString() : QStringLiteral("must be an object");
    }
    // Reached only for a Kind without a case above, whose values would then all be accepted, so a
    // new Kind needs its own case.
    return {};
}

// Every key known, every required key present, every value of its type; no null anywhere.
QString checkKeys(const QJsonObject &body, std::initializer_list<Key> keys)
{
    // Unknown keys are looked for first, so a misspelt required key is reported as unknown rather
    // than as missing.
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool known = false;
        for (const Key &key : keys)
            known = known || it.key() == QLatin1String(key.name);
        if (!known)
            return QStringLiteral("unknown key %1").arg(quoted(it.key()));
    }
    for (const Key &key : keys) {
        const QString name = QString::fromLatin1(key.name);
        if (!body.contains(name)) {
            if (key.required)
                return QStringLiteral("%1 is missing").arg(quoted(name));
            continue;
        }
        const QJsonValue value = body.value(name);
        // Tested ahead of the type so that null gets its own advice. It applies to optional keys
        // too: leaving the key out passes, sending null does not.
        if (value.isNull())
            return QStringLiteral("%1 is null; leave an absent value out").arg(quoted(name));
        if (const QString problem = typeProblem(value, key.kind); !problem.isEmpty())
            return QStringLiteral("%1 %2").arg(quoted(name), problem);
    }
    return {};
}

// An absent key passes, as presence is checkKeys' concern. The match is exact, so "Sat" is refused
// as a dayId, and so is an empty string, although Kind::text admits it.
QString oneOf(const QJsonObject &body, const char *key, const QStringList &allowed)
{
    const QString name = QString::fromLatin1(key);
    if (!body.contains(name) || allowed.contains(body.value(name).toString()))
        return {};
    return QStringLiteral("%1 must be one of %2").arg(quoted(name), allowed.join(QStringLiteral(", ")));
}

QString within(const QJsonObject &body, const char *key, qint64 low, qint64 high)
{
    const QString name = QString::fromLatin1(key);
    if (!body.contains(name))
        return {};
    // Dereferenced without a test: the key must already have passed checkKeys as Kind::integer,
    // otherwise this is undefined behaviour. Both ends count as inside, so with 0 to 23 the value
    // 23 passes and 24 does not.
    const qint64 value = *integer(body.value(name));
    if (value >= low && value <= high)
        return {};
    return QStringLiteral("%1 must be from %2 to %3").arg(quoted(name)).arg(low).arg(high);
}

QString weekForm(const QJsonObject &body)
{
    // Checks the form only. The week needs at least two digits, so 2026-W2 fails and 2026-W02
    // passes.
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-W\d{2,}$)"));
    const QString name = QStringLiteral("weekId");
    if (!body.contains(name) || form.match(body.value(name).toString()).hasMatch())
        return {};
    return QStringLiteral("\"weekId\" must be a week id such as 2026-W02");
}

const QStringList dayIDs = {QStringLiteral("sat"), QStringLiteral("sun"), QStringLiteral("mon"),
                            QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                            QStringLiteral("fri")};
const QStringList sources = {QStringLiteral("desktop"), QStringLiteral("web")};
// Same bound as in integer(), so a range from 0 to largest in effect refuses just negative
// numbers.
constexpr qint64 largest = 9007199254740992;

// The arguments are all worked out before the call, so every check runs even when an earlier one
// failed. Each must therefore cope with absent optional keys; list order only decides which
// problem is reported.
QString first(std::initializer_list<QString> problems)
{
    for (const QString &problem : problems) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

} // namespace

QString sessionRow(const QJsonObject &body)
{
    // Has to come before the checks below, which parse the instants and dereference integers on
    // the strength of it.
    if (QString problem = checkKeys(body, {{"id", Kind::nonEmptyText, true},
                                           {"weekId", Kind::text, true},
                                           {"dayId", Kind::text, false},
                                           {"taskId", Kind::text, false},
                                           {"masterId", Kind::text, false},
                                           {"categoryId", Kind::text, false},
                                           {"startedAt", Kind::instant, true},
                                           {"endedAt", Kind::instant, true},
                                           {"durationSec", Kind::integer, true},
                                           {"plannedSec", Kind::integer, false},
                                           {"mode", Kind::text, true},
                                           {"outcome", Kind::text, true},
                                           {"localHour", Kind::integer, false},
                                           {"localDow", Kind::integer, false},
                                           {"source", Kind::text, true},
                                           {"deviceId", Kind::text, false},
                                           {"modeName", Kind::text, false},
                                           {"distractions", Kind::integer, false},
                                           {"pauses", Kind::integer, false}});
        !problem.isEmpty())
        return problem;
    // Both keys are required and known to be valid instants here, so the comparison is meaningful.
    // Equal instants pass, which allows a session of zero length.
    const QString order =
        QDateTime::fromString(body.value(QLatin1String("endedAt")).toString(), Qt::ISODate) <
                QDateTime::fromString(body.value(QLatin1String("startedAt")).toString(), Qt::ISODate)
            ? QStringLiteral("\"endedAt\" is before \"startedAt\"")
            : QString();
    // With a malformed weekId and a localHour of 24, only the weekId is reported, because it
    // stands earlier in the list.
    return first({weekForm(body), oneOf(body, "dayId", dayIDs),
                  oneOf(body, "mode", {QStringLiteral("focus"), QStringLiteral("break")}),
                  oneOf(body, "outcome", {QStringLiteral("completed"), QStringLiteral("abandoned")}),
                  oneOf(body, "source", sources), order, within(body, "durationSec", 0, largest),
                  within(body, "plannedSec", 0, largest), within(body, "localHour", 0, 23),
                  within(body, "localDow", 0, 6), within(body, "distractions", 0, largest),
                  within(body, "pauses", 0, largest)});
}

QString liveRecord(const QJsonObject &body)
{
    // Unlike in a session row, weekId is optional here and deviceId is required and may not be
    // empty.
    if (QString problem = checkKeys(body, {{"deviceId", Kind::nonEmptyText, true},
                                           {"deviceName", Kind::text, false},
                                           {"source", Kind::text, true},
                                           {"state", Kind::text, true},
                                           {"weekId", Kind::text, false},
                                           {"dayId", Kind::text, false},
                                           {"taskId", Kind::text, false},
                                           {"masterId", Kind::text, false},
                                           {"categoryId", Kind::text, false},
                                           {"taskTitle", Kind::text, false},
                                           {"modeName", Kind::text, false},
                                           {"startedAt", Kind::instant, true},
                                           {"plannedSec", Kind::integer, false},
                                           {"elapsedSec", Kind::integer, false}});
        !problem.isEmpty())
        return problem;
    return first(
        {oneOf(body, "source", sources),
         oneOf(body, "state", {QStringLiteral("running"), QStringLiteral("paused"), QStringLiteral("break")}),
         weekForm(body), oneOf(body, "dayId", dayIDs), within(body, "plannedSec", 0, largest),
         within(body, "elapsedSec", 0, largest)});
}

QString deviceRegistration(const QJsonObject &body)
{
    // The key table is the whole check: platform may be any non-empty string.
    return checkKeys(body, {{"deviceId", Kind::nonEmptyText, true},
                            {"platform", Kind::nonEmptyText, true},
                            {"name", Kind::text, false},
                            {"appVersion", Kind::text, false}});
}

QString habitEntry(const QJsonObject &body)
{
    if (QString problem = checkKeys(body, {{"dateStr", Kind::text, true}, {"entryData", Kind::object, true}});
        !problem.isEmpty())
        return problem;
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    const QString date = body.value(QLatin1String("dateStr")).toString();
    // The pattern demands four, two and two digits; the calendar check then refuses dates that do
    // not exist, such as 2026-02-30.
    if (!form.match(date).hasMatch() || !QDate::fromString(date, Qt::ISODate).isValid())
        return QStringLiteral("\"dateStr\" must be a date such as 2026-01-10");
    // The entry keeps whatever else the day's entry held; these three are the tick.
    const QJsonObject entry = body.value(QLatin1String("entryData")).toObject();
    // Unlike the outer body, the entry is open, so checkKeys cannot be used: it would refuse the
    // extra keys. A null here is refused by typeProblem as a wrong type, without the special null
    // message.
    for (const auto &[key, kind] :
         {std::pair{"status", Kind::nonEmptyText}, std::pair{"timestamp", Kind::instant},
          std::pair{"loggedAt", Kind::instant}}) {
        const QString name = QString::fromLatin1(key);
        if (!entry.contains(name))
            return QStringLiteral("\"entryData\" lacks %1").arg(quoted(name));
        if (const QString problem = typeProblem(entry.value(name), kind); !problem.isEmpty())
            return QStringLiteral("\"entryData\" %1 %2").arg(quoted(name), problem);
    }
    return {};
}

} // namespace contracts
