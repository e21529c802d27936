/*
 * Turns a session archive into JSON text and back, separately for each direction. Encoding first
 * builds a QJsonObject tree, then print() walks it and writes the text itself, which fixes the
 * indentation, escapes and number format. Decoding lets QJsonDocument parse and then fills the
 * structs field by field, with defaults for what is missing. The small date and uuid helpers exist
 * once per direction, told apart by their parameter type. A round trip keeps whole seconds only,
 * because dates are written without fractions.
 */
#include "ReferenceHistoryCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>

namespace stillwick::test::reference {
namespace {

QJsonValue date(const QDateTime &t)
{
    // Floor, not truncation, so instants before 1970 also go to the earlier second: -1 ms becomes
    // 1969-12-31T23:59:59Z, and 1500 ms becomes second 1.
    const QDateTime whole =
        QDateTime::fromSecsSinceEpoch(qint64(std::floor(double(t.toMSecsSinceEpoch()) / 1000.0)), Qt::UTC);
    return QString(whole.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'));
}

QJsonValue uuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Optional fields that are not set are left out, not written as null, while the three lists are
// written even when empty. The order of the inserts does not matter, since QJsonObject keeps its
// keys sorted.
QJsonObject session(const Session &s)
{
    QJsonObject o;
    QJsonArray distractions, pauses, links;
    for (const DistractionEvent &d : s.distractions) {
        QJsonObject e{{QStringLiteral("appName"), d.appName},
                      {QStringLiteral("bundleIdentifier"), d.bundleIdentifier},
                      {QStringLiteral("id"), uuid(d.id)},
                      {QStringLiteral("sessionID"), uuid(d.sessionID)},
                      {QStringLiteral("timestamp"), date(d.timestamp)}};
        if (d.site)
            e.insert(QStringLiteral("site"), *d.site);
        distractions.append(e);
    }
    for (const PauseInterval &p : s.pauseIntervals) {
        QJsonObject e{{QStringLiteral("start"), date(p.start)}};
        if (p.end)
            e.insert(QStringLiteral("end"), date(*p.end));
        pauses.append(e);
    }
    for (const SessionLink &l : s.links) {
        QJsonObject e{{QStringLiteral("id"), uuid(l.id)},
                      {QStringLiteral("kind"), toString(l.kind)},
                      {QStringLiteral("title"), l.title},
                      {QStringLiteral("startedAt"), date(l.startedAt)}};
        // Writes into the `e` of this link by reference, so each call has to come before `e` is
        // appended to the list.
        auto optional = [&](const char *key, const auto &value, auto convert) {
            if (value)
                e.insert(QLatin1String(key), convert(*value));
        };
        auto text = [](const QString &v) { return QJsonValue(v); };
        optional("taskID", l.taskID, text);
        optional("masterID", l.masterID, text);
        optional("habitID", l.habitID, text);
        optional("categoryID", l.categoryID, text);
        // `date` can be passed by name only because its reading overload is declared further down;
        // with both in sight, `auto convert` could not be deduced and this would not compile.
        optional("endedAt", l.endedAt, date);
        optional("syncedAt", l.syncedAt, date);
        optional("rejectedAt", l.rejectedAt, date);
        optional("rejectionMessage", l.rejectionMessage, text);
        optional("uid", l.uid, text);
        links.append(e);
    }
    o.insert(QStringLiteral("id"), uuid(s.id));
    o.insert(QStringLiteral("type"), toString(s.type));
    if (s.modeID)
        o.insert(QStringLiteral("modeID"), uuid(*s.modeID));
    if (s.modeName)
        o.insert(QStringLiteral("modeName"), *s.modeName);
    if (s.modeKind)
        o.insert(QStringLiteral("modeKind"), toString(*s.modeKind));
    o.insert(QStringLiteral("status"), toString(s.status));
    o.insert(QStringLiteral("startedAt"), date(s.startedAt));
    if (s.endedAt)
        o.insert(QStringLiteral("endedAt"), date(*s.endedAt));
    o.insert(QStringLiteral("plannedDuration"), s.plannedDuration);
    o.insert(QStringLiteral("focusedDuration"), s.focusedDuration);
    o.insert(QStringLiteral("pauseIntervals"), pauses);
    o.insert(QStringLiteral("distractions"), distractions);
    o.insert(QStringLiteral("wasInterrupted"), s.wasInterrupted);
    o.insert(QStringLiteral("lastSeenAt"), date(s.lastSeenAt));
    o.insert(QStringLiteral("links"), links);
    if (s.verdaleSyncedAt)
        o.insert(QStringLiteral("verdaleSyncedAt"), date(*s.verdaleSyncedAt));
    if (s.verdaleRejectedAt)
        o.insert(QStringLiteral("verdaleRejectedAt"), date(*s.verdaleRejectedAt));
    if (s.verdaleRejectionMessage)
        o.insert(QStringLiteral("verdaleRejectionMessage"), *s.verdaleRejectionMessage);
    if (s.verdaleUID)
        o.insert(QStringLiteral("verdaleUID"), *s.verdaleUID);
    return o;
}

// Escapes byte by byte over the UTF-8 form. Text outside ASCII stays as it is, and a slash is
// written as \/, which JSON allows but does not require.
QByteArray string(const QString &text)
{
    QByteArray out = "\"";
    for (char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (uchar(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

// Whole values are printed without a decimal point, 1500.0 as 1500, and must fit a qint64. Others
// get the shortest text that reads back as the same double: 0.1 stays 0.1, and 0.00001 becomes
// 1e-05.
QByteArray number(double v)
{
    if (v == std::trunc(v))
        return QByteArray::number(qint64(v));
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough and
    // the error code needs no check.
    const auto end = std::to_chars(buffer, buffer + 32, v).ptr;
    return QByteArray(buffer, end - buffer);
}

// Appends one value and calls itself for nested ones. The caller has already written the
// indentation or key in front, so only the lines inside and the closing bracket are indented here.
void print(QByteArray &out, const QJsonValue &value, int depth)
{
    // Two spaces a level: at depth 1 the members get four and the closing bracket two.
    const QByteArray inner(2 * (depth + 1), ' '), outer(2 * depth, ' ');
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        if (o.isEmpty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            // The separator goes before each member and is a bare line break for the first, so no
            // comma trails the last one.
            out += first ? "\n" : ",\n";
            first = false;
            out += inner + string(it.key()) + ": ";
            print(out, it.value(), depth + 1);
        }
        out += '\n' + outer + '}';
    } else if (value.isArray()) {
        const QJsonArray a = value.toArray();
        if (a.isEmpty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const QJsonValue &item : a) {
            out += first ? "\n" : ",\n";
            first = false;
            out += inner;
            print(out, item, depth + 1);
        }
        out += '\n' + outer + ']';
    } else if (value.isString()) {
        out += string(value.toString());
    } else if (value.isBool()) {
        out += value.toBool() ? "true" : "false";
    } else {
        // Whatever is left counts as a number, so a null would come out as 0.
        out += number(value.toDouble());
    }
}

QDateTime date(const QJsonValue &v)
{
    // A value that is missing or not a string reads as empty text and gives an invalid date.
    return QDateTime::fromString(v.toString(), Qt::ISODate).toUTC();
}

QUuid uuid(const QJsonValue &v)
{
    // Takes upper or lower case, with or without braces; text that is no UUID gives the null id.
    return QUuid::fromString(v.toString());
}

std::optional<QString> optionalText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key, a null and a value of another type all count as not set, but an empty string
    // counts as set.
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QDateTime> optionalDate(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Only the JSON type decides: a string that is no date still gives a set optional, holding an
    // invalid date.
    return v.isString() ? std::optional(date(v)) : std::nullopt;
}

} // namespace

// Keeps sessions and skips in archive order, and ends the text at the last brace without a line
// break.
QByteArray encode(const SessionArchive &archive)
{
    QJsonArray sessions, skips;
    for (const Session &s : archive.sessions)
        sessions.append(session(s));
    for (const SkipEvent &k : archive.skips)
        skips.append(QJsonObject{{QStringLiteral("id"), uuid(k.id)},
                                 {QStringLiteral("timestamp"), date(k.timestamp)}});
    QByteArray out;
    print(out,
          QJsonObject{{QStringLiteral("schemaVersion"), archive.schemaVersion},
                      {QStringLiteral("sessions"), sessions},
                      {QStringLiteral("skips"), skips}},
          0);
    return out;
}

SessionArchive decode(const QByteArray &bytes)
{
    // Parse errors are not reported: bytes that are not a JSON object give an empty root, and so
    // an archive with schema version 0, no sessions and no skips.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    SessionArchive archive;
    archive.schemaVersion = root.value(QLatin1String("schemaVersion")).toInteger();
    const QJsonArray sessions = root.value(QLatin1String("sessions")).toArray();
    archive.sessions.reserve(sessions.size());
    for (const QJsonValue &value : sessions) {
        const QJsonObject o = value.toObject();
        Session s;
        s.id = uuid(o.value(QLatin1String("id")));
        // An unknown or missing name falls back to a default here and for the status and link kind
        // below, so the session is kept.
        s.type = sessionTypeFromString(o.value(QLatin1String("type")).toString()).value_or(SessionType::work);
        s.status = sessionStatusFromString(o.value(QLatin1String("status")).toString())
                       .value_or(SessionStatus::idle);
        s.startedAt = date(o.value(QLatin1String("startedAt")));
        s.endedAt = optionalDate(o, "endedAt");
        // Checked first because uuid() would turn a missing id into a null one, and modeID would
        // then count as set.
        if (o.value(QLatin1String("modeID")).isString())
            s.modeID = uuid(o.value(QLatin1String("modeID")));
        s.modeName = optionalText(o, "modeName");
        if (const auto kind = optionalText(o, "modeKind"))
            s.modeKind = modeKindFromString(*kind);
        s.plannedDuration = o.value(QLatin1String("plannedDuration")).toDouble();
        s.focusedDuration = o.value(QLatin1String("focusedDuration")).toDouble();
        s.wasInterrupted = o.value(QLatin1String("wasInterrupted")).toBool();
        // Falls back on startedAt, which therefore has to be read before this.
        s.lastSeenAt = optionalDate(o, "lastSeenAt").value_or(s.startedAt);
        s.verdaleSyncedAt = optionalDate(o, "verdaleSyncedAt");
        s.verdaleRejectedAt = optionalDate(o, "verdaleRejectedAt");
        s.verdaleRejectionMessage = optionalText(o, "verdaleRejectionMessage");
        s.verdaleUID = optionalText(o, "verdaleUID");
        for (const QJsonValue &p : o.value(QLatin1String("pauseIntervals")).toArray()) {
            const QJsonObject po = p.toObject();
            // A pause without an "end" key keeps its end unset, matching how session() writes it.
            s.pauseIntervals.append({date(po.value(QLatin1String("start"))), optionalDate(po, "end")});
        }
        for (const QJsonValue &d : o.value(QLatin1String("distractions")).toArray()) {
            const QJsonObject dobj = d.toObject();
            // Filled by position, so the order must match the struct's members. bundleIdentifier
            // and appName are both strings, and swapping them would still compile.
            s.distractions.append(
                {uuid(dobj.value(QLatin1String("id"))), uuid(dobj.value(QLatin1String("sessionID"))),
                 date(dobj.value(QLatin1String("timestamp"))),
                 dobj.value(QLatin1String("bundleIdentifier")).toString(),
                 dobj.value(QLatin1String("appName")).toString(), optionalText(dobj, "site")});
        }
        for (const QJsonValue &l : o.value(QLatin1String("links")).toArray()) {
            const QJsonObject lo = l.toObject();
            SessionLink link;
            link.id = uuid(lo.value(QLatin1String("id")));
            link.kind =
                linkKindFromString(lo.value(QLatin1String("kind")).toString()).value_or(LinkKind::task);
            link.title = lo.value(QLatin1String("title")).toString();
            link.startedAt = date(lo.value(QLatin1String("startedAt")));
            link.taskID = optionalText(lo, "taskID");
            link.masterID = optionalText(lo, "masterID");
            link.habitID = optionalText(lo, "habitID");
            link.categoryID = optionalText(lo, "categoryID");
            link.endedAt = optionalDate(lo, "endedAt");
            link.syncedAt = optionalDate(lo, "syncedAt");
            link.rejectedAt = optionalDate(lo, "rejectedAt");
            link.rejectionMessage = optionalText(lo, "rejectionMessage");
            link.uid = optionalText(lo, "uid");
            s.links.append(link);
        }
        archive.sessions.append(std::move(s));
    }
    for (const QJsonValue &k : root.value(QLatin1String("skips")).toArray()) {
        const QJsonObject ko = k.toObject();
        archive.skips.append(
            {uuid(ko.value(QLatin1String("id"))), date(ko.value(QLatin1String("timestamp")))});
    }
    return archive;
}

} // namespace stillwick::test::reference
