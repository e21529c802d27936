#include "SessionsTestSupport.h"
#include "TestSupport.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/HistoryEncoder.h"
#include "sessions/JSONSessionStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace stillwick;

namespace {

QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

std::optional<SessionArchive> decode(const QByteArray &bytes, QString *error = nullptr)
{
    return HistoryDecoder().decode(bytes, error);
}

QByteArray encode(const SessionArchive &archive)
{
    QString error;
    const auto bytes = JSONSessionStore::makeEncoder().encode(archive, &error);
    EXPECT_TRUE(bytes) << qPrintable(error);
    return bytes.value_or(QByteArray());
}

// A second, deliberately plain writer of the format: a JSON tree (whose objects keep their
// keys sorted) printed member by member. The fast encoder must match it byte for byte.
namespace reference {

QJsonValue date(const QDateTime &t)
{
    const QDateTime whole =
        QDateTime::fromSecsSinceEpoch(std::floor(t.toMSecsSinceEpoch() / 1000.0), Qt::UTC);
    return QString(whole.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'));
}
QJsonValue uuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject session(const Session &s)
{
    QJsonObject o;
    QJsonArray distractions, pauses, links;
    for (const DistractionEvent &d : s.distractions) {
        QJsonObject e{{"appName", d.appName},
                      {"bundleIdentifier", d.bundleIdentifier},
                      {"id", uuid(d.id)},
                      {"sessionID", uuid(d.sessionID)},
                      {"timestamp", date(d.timestamp)}};
        if (d.site)
            e.insert(QStringLiteral("site"), *d.site);
        distractions.append(e);
    }
    for (const PauseInterval &p : s.pauseIntervals) {
        QJsonObject e{{"start", date(p.start)}};
        if (p.end)
            e.insert(QStringLiteral("end"), date(*p.end));
        pauses.append(e);
    }
    for (const SessionLink &l : s.links) {
        QJsonObject e{{"id", uuid(l.id)},
                      {"kind", toString(l.kind)},
                      {"title", l.title},
                      {"startedAt", date(l.startedAt)}};
        auto optional = [&](const char *key, const auto &value, auto convert) {
            if (value)
                e.insert(QLatin1String(key), convert(*value));
        };
        auto text = [](const QString &v) { return QJsonValue(v); };
        optional("taskID", l.taskID, text);
        optional("masterID", l.masterID, text);
        optional("habitID", l.habitID, text);
        optional("categoryID", l.categoryID, text);
        optional("endedAt", l.endedAt, date);
        optional("syncedAt", l.syncedAt, date);
        optional("rejectedAt", l.rejectedAt, date);
        optional("rejectionMessage", l.rejectionMessage, text);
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
    return o;
}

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

QByteArray number(double v)
{
    if (v == std::trunc(v))
        return QByteArray::number(qint64(v));
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + 32, v).ptr;
    return QByteArray(buffer, end - buffer);
}

void print(QByteArray &out, const QJsonValue &value, int depth)
{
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
        out += number(value.toDouble());
    }
}

QByteArray encode(const SessionArchive &archive)
{
    QJsonArray sessions, skips;
    for (const Session &s : archive.sessions)
        sessions.append(session(s));
    for (const SkipEvent &k : archive.skips)
        skips.append(QJsonObject{{"id", uuid(k.id)}, {"timestamp", date(k.timestamp)}});
    QByteArray out;
    print(out,
          QJsonObject{{"schemaVersion", archive.schemaVersion}, {"sessions", sessions}, {"skips", skips}}, 0);
    return out;
}

} // namespace reference

// Sessions with every optional field present or absent, awkward text and fractional times.
SessionArchive variedArchive(quint32 seed, int count = 40)
{
    QRandomGenerator random(seed);
    const QStringList texts = {QStringLiteral("Work"),
                               QStringLiteral("A/B \"quoted\" \\ back"),
                               QStringLiteral("Lesen – Bücher 📚"),
                               QStringLiteral("tab\tnew\nline\x01"),
                               QString(),
                               QStringLiteral("https://example.org/path")};
    auto text = [&] { return texts[random.bounded(int(texts.size()))]; };
    auto maybe = [&] { return random.bounded(2) == 0; };
    const QDateTime base = at("2026-08-01T10:00:00.000Z");
    auto instant = [&] { return base.addMSecs(qint64(random.bounded(10'000'000)) - 5'000'000); };
    SessionArchive archive;
    archive.schemaVersion = 1;
    for (int i = 0; i < count; ++i) {
        Session s;
        s.id = QUuid::createUuid();
        s.type = std::array{SessionType::study, SessionType::work, SessionType::breakTime}[random.bounded(3)];
        if (maybe())
            s.modeID = QUuid::createUuid();
        if (maybe())
            s.modeName = text();
        if (maybe())
            s.modeKind = maybe() ? ModeKind::focus : ModeKind::rest;
        s.status = allSessionStatuses[random.bounded(5)];
        s.startedAt = instant();
        if (maybe())
            s.endedAt = instant();
        s.plannedDuration = maybe() ? double(random.bounded(14400)) : random.bounded(14400.0);
        s.focusedDuration = maybe() ? double(random.bounded(14400)) : random.bounded(1.0) * 1e-3;
        for (int n = random.bounded(3); n > 0; --n)
            s.pauseIntervals.append({instant(), maybe() ? std::optional(instant()) : std::nullopt});
        for (int n = random.bounded(3); n > 0; --n)
            s.distractions.append({QUuid::createUuid(), s.id, instant(), text(), text(),
                                   maybe() ? std::optional(text()) : std::nullopt});
        s.wasInterrupted = maybe();
        s.lastSeenAt = instant();
        for (int n = random.bounded(3); n > 0; --n) {
            SessionLink l;
            l.id = QUuid::createUuid();
            l.kind = maybe() ? LinkKind::task : LinkKind::habit;
            auto optionalText = [&]() -> std::optional<QString> {
                return maybe() ? std::optional(text()) : std::nullopt;
            };
            l.taskID = optionalText();
            l.masterID = optionalText();
            l.habitID = optionalText();
            l.categoryID = optionalText();
            l.title = text();
            l.startedAt = instant();
            if (maybe())
                l.endedAt = instant();
            if (maybe())
                l.syncedAt = instant();
            else if (maybe()) {
                l.rejectedAt = instant();
                l.rejectionMessage = text();
            }
            s.links.append(l);
        }
        if (maybe())
            s.verdaleSyncedAt = instant();
        else if (maybe()) {
            s.verdaleRejectedAt = instant();
            s.verdaleRejectionMessage = text();
        }
        archive.sessions.append(s);
    }
    for (int n = 0; n < 3; ++n)
        archive.skips.append({QUuid::createUuid(), instant()});
    return archive;
}

QDateTime wholeSeconds(const QDateTime &t)
{
    return QDateTime::fromSecsSinceEpoch(std::floor(t.toMSecsSinceEpoch() / 1000.0), Qt::UTC);
}

} // namespace

TEST(HistoryFormat, FixtureRoundTripsByteForByte)
{
    const QByteArray fixture = test::readFile(test::dataFile(QStringLiteral("history-format.json")));
    ASSERT_FALSE(fixture.isEmpty());
    QString error;
    const auto archive = decode(fixture, &error);
    ASSERT_TRUE(archive) << qPrintable(error);
    EXPECT_EQ(encode(*archive), fixture);
    EXPECT_EQ(reference::encode(*archive), fixture);

    ASSERT_EQ(archive->sessions.size(), 3);
    ASSERT_EQ(archive->skips.size(), 1);
    const Session &first = archive->sessions[0];
    EXPECT_EQ(first.id, QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")));
    EXPECT_EQ(first.startedAt, at("2026-08-01T10:00:00Z"));
    EXPECT_EQ(first.distractions[1].site, QStringLiteral("video.example"));
    EXPECT_EQ(first.distractions[0].site, std::nullopt);
    EXPECT_EQ(first.links[0].title, QStringLiteral("Write the \"intro\" / outline"));
    EXPECT_EQ(first.links[1].kind, LinkKind::habit);
    EXPECT_EQ(first.links[1].taskID, std::nullopt);
    EXPECT_EQ(first.pauseIntervals[0].end, at("2026-08-01T10:21:00Z"));
    const Session &second = archive->sessions[1];
    EXPECT_EQ(second.type, SessionType::breakTime);
    EXPECT_EQ(second.modeID, std::nullopt);
    EXPECT_EQ(second.effectiveKind(), ModeKind::rest);
    EXPECT_EQ(second.focusedDuration, 290.25);
    EXPECT_EQ(second.verdaleSyncedAt, at("2026-08-01T10:31:05Z"));
    const Session &third = archive->sessions[2];
    EXPECT_EQ(third.modeName, QStringLiteral("Lesen – Bücher\tund Tee"));
    EXPECT_EQ(third.endedAt, std::nullopt);
    EXPECT_TRUE(third.pauseIntervals.last().isOpen());
}

TEST(HistoryFormat, FastEncoderMatchesThePlainWriter)
{
    for (quint32 seed : {1u, 2u, 3u}) {
        const SessionArchive archive = variedArchive(seed);
        const QByteArray bytes = encode(archive);
        ASSERT_EQ(bytes, reference::encode(archive)) << "seed " << seed;

        // Reading back gives the same archive, with every instant cut to its whole second.
        const auto back = decode(bytes);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->sessions.size(), archive.sessions.size());
        for (qsizetype i = 0; i < archive.sessions.size(); ++i) {
            const Session &a = archive.sessions[i], &b = back->sessions[i];
            EXPECT_EQ(b.startedAt, wholeSeconds(a.startedAt));
            EXPECT_EQ(b.plannedDuration, a.plannedDuration);
            EXPECT_EQ(b.focusedDuration, a.focusedDuration);
            EXPECT_EQ(b.modeName, a.modeName);
            EXPECT_EQ(b.distractions.size(), a.distractions.size());
            EXPECT_EQ(b.links.size(), a.links.size());
        }
        EXPECT_EQ(encode(*back), bytes);
    }
}

TEST(HistoryFormat, EmptyArchiveAndOptionalKeys)
{
    EXPECT_EQ(encode(SessionArchive::empty()),
              QByteArray("{\n  \"schemaVersion\": 1,\n  \"sessions\": [],\n  \"skips\": []\n}"));

    Session running;
    running.id = QUuid::createUuid();
    running.status = SessionStatus::running;
    running.startedAt = at("2026-08-01T10:05:00.750Z");
    running.lastSeenAt = running.startedAt;
    running.pauseIntervals.append({running.startedAt, std::nullopt});
    SessionArchive archive;
    archive.sessions.append(running);
    const QByteArray text = encode(archive);
    for (const char *absent :
         {"\"endedAt\"", "\"modeID\"", "\"modeName\"", "\"modeKind\"", "\"verdaleSyncedAt\"", "\"end\""})
        EXPECT_FALSE(text.contains(absent)) << absent;
    EXPECT_TRUE(text.contains("\"startedAt\": \"2026-08-01T10:05:00Z\"")); // the fraction is dropped
}

TEST(HistoryFormat, UnwritableValuesFailTheWholeEncoding)
{
    SessionArchive archive;
    Session s;
    s.id = QUuid::createUuid();
    s.startedAt = s.lastSeenAt = at("2026-08-01T10:00:00Z");
    s.plannedDuration = std::nan("");
    archive.sessions.append(s);
    QString error;
    EXPECT_FALSE(JSONSessionStore::makeEncoder().encode(archive, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("finite")));

    archive.sessions[0].plannedDuration = 60;
    archive.sessions[0].lastSeenAt = QDateTime();
    EXPECT_FALSE(JSONSessionStore::makeEncoder().encode(archive));
}

TEST(HistoryFormat, LegacyHistoryTakesDefaults)
{
    const QByteArray legacy = "{\"schemaVersion\": 7, \"skips\": [], \"sessions\": [{\n"
                              "\"id\": \"11111111-1111-4111-8111-111111111111\", \"type\": \"study\",\n"
                              "\"status\": \"completed\", \"startedAt\": \"2026-08-01T10:00:00Z\",\n"
                              "\"plannedDuration\": 300, \"extra\": {\"nested\": [1, {\"x\": null}]},\n"
                              "\"modeName\": null, \"links\": null}]}";
    QString error;
    const auto archive = decode(legacy, &error);
    ASSERT_TRUE(archive) << qPrintable(error);
    EXPECT_EQ(archive->schemaVersion, 7); // carried through, never validated
    const Session &s = archive->sessions.at(0);
    EXPECT_EQ(s.id, QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111")));
    EXPECT_EQ(s.lastSeenAt, s.startedAt);
    EXPECT_EQ(s.focusedDuration, 0);
    EXPECT_FALSE(s.wasInterrupted);
    EXPECT_TRUE(s.pauseIntervals.isEmpty() && s.distractions.isEmpty() && s.links.isEmpty());
    EXPECT_EQ(s.modeName, std::nullopt);
    EXPECT_EQ(s.effectiveKind(), ModeKind::focus);
    EXPECT_TRUE(encode(*archive).startsWith("{\n  \"schemaVersion\": 7,"));
}

// Refusal marks of the planner sync are optional keys of their own: this reader keeps them,
// and a reader that does not know them (an older build) passes over them like any other key.
TEST(HistoryFormat, RefusalMarksRoundTripAndUnknownKeysArePassedOver)
{
    QByteArray text = test::readFile(test::dataFile(QStringLiteral("history-format.json")));
    text.replace(
        "\"syncedAt\": \"2026-08-01T10:12:03Z\",",
        "\"rejectedAt\": \"2026-08-01T10:12:03Z\",\n\"rejectionMessage\": \"Verdale replied with 400.\",");
    text.replace("\"verdaleSyncedAt\": \"2026-08-01T10:31:05Z\",",
                 "\"verdaleRejectedAt\": \"2026-08-01T10:31:05Z\", \"verdaleRejectionMessage\": \"no\",");
    QString error;
    const auto archive = decode(text, &error);
    ASSERT_TRUE(archive) << qPrintable(error);
    const SessionLink &link = archive->sessions[0].links[0];
    EXPECT_EQ(link.rejectedAt, at("2026-08-01T10:12:03Z"));
    EXPECT_EQ(link.rejectionMessage, QStringLiteral("Verdale replied with 400."));
    EXPECT_EQ(link.syncedAt, std::nullopt);
    EXPECT_EQ(archive->sessions[1].verdaleRejectionMessage, QStringLiteral("no"));
    const QByteArray written = encode(*archive);
    EXPECT_EQ(decode(written), archive);
    EXPECT_TRUE(written.contains("\"rejectionMessage\": \"Verdale replied with 400.\""));

    // Keys this reader does not know, in a link and in a session, change nothing.
    QByteArray future = test::readFile(test::dataFile(QStringLiteral("history-format.json")));
    const auto plain = decode(future);
    ASSERT_TRUE(plain);
    future.replace("\"kind\": \"habit\",",
                   "\"kind\": \"habit\", \"laterKey\": \"x\", \"laterAt\": {\"a\": [1]},");
    future.replace("\"wasInterrupted\": true", "\"wasInterrupted\": true, \"laterMessage\": \"y\"");
    const auto read = decode(future, &error);
    ASSERT_TRUE(read) << qPrintable(error);
    EXPECT_EQ(*read, *plain);
}

TEST(HistoryFormat, AnyFaultFailsTheWholeFile)
{
    const QByteArray good = test::readFile(test::dataFile(QStringLiteral("history-format.json")));
    ASSERT_TRUE(decode(good));
    struct Case {
        const char *what;
        QByteArray from, to;
        const char *mentions;
    };
    const QList<Case> cases = {
        {"no skips", "\"skips\": [", "\"skipz\": [", "\"skips\" is missing"},
        {"no schema version", "\"schemaVersion\": 1", "\"schema\": 1", "schemaVersion"},
        {"case name as type", "\"type\": \"break\"", "\"type\": \"breakTime\"", "sessions[1].type"},
        {"capitalised status", "\"status\": \"paused\"", "\"status\": \"Paused\"", "sessions[2].status"},
        {"fractional date", "\"startedAt\": \"2026-08-01T10:26:00Z\"",
         "\"startedAt\": \"2026-08-01T10:26:00.250Z\"", "sessions[1].startedAt"},
        {"null required key", "\"plannedDuration\": 300", "\"plannedDuration\": null", "plannedDuration"},
        {"number as text", "\"plannedDuration\": 300", "\"plannedDuration\": \"300\"", "plannedDuration"},
        {"bad uuid", "\"id\": \"1B2C3D4E-5F6A-4B7C-9D8E-0F1A2B3C4D5E\"",
         "\"id\": \"1B2C3D4E5F6A4B7C9D8E0F1A2B3C4D5E\"", "sessions[1].id"},
        {"bool as number", "\"wasInterrupted\": true", "\"wasInterrupted\": 1", "wasInterrupted"},
        {"unknown link kind", "\"kind\": \"habit\"", "\"kind\": \"chore\"", "links[1].kind"},
        {"distraction without app", "\"appName\": \"Slack\",", "", "distractions[0]: \"appName\" is missing"},
        {"list where a value belongs", "\"modeName\": \"Work\"", "\"modeName\": [\"Work\"]", "modeName"},
        {"trailing text", "\n  ]\n}", "\n  ]\n}\n{}", "root"},
        {"NUL byte", "\"skips\"", QByteArray("\"skips\"\0", 8), ""},
        {"not JSON", good, "{ not json", ""},
        {"not an object", good, "[]", ""},
    };
    for (const Case &c : cases) {
        QByteArray bad = good;
        bad.replace(c.from, c.to);
        ASSERT_NE(bad, good) << c.what;
        QString error;
        EXPECT_FALSE(decode(bad, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << c.what << ": " << qPrintable(error);
    }
}

TEST(HistoryFormat, HostileNestingIsRefusedNotRecursed)
{
    const QByteArray deep =
        "{\"schemaVersion\": 1, \"sessions\": [], \"skips\": [], \"x\": " + QByteArray(200000, '[') +
        QByteArray(200000, ']') + "}";
    QString error;
    EXPECT_FALSE(decode(deep, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nested too deeply"))) << qPrintable(error);
}

TEST(HistoryFormat, ReadingAcceptsOtherSpellings)
{
    // Lower-case UUIDs, any whitespace, an offset instead of Z, numbers with a fraction.
    const QByteArray text =
        "{\"skips\":[{\"timestamp\":\"2026-08-01T12:00:00+02:00\",\"id\":"
        "\"3d4e5f6a-7b8c-4d9e-9f0a-2b3c4d5e6f7a\"}],\"sessions\":[],\"schemaVersion\":1.0}";
    QString error;
    const auto archive = decode(text, &error);
    ASSERT_TRUE(archive) << qPrintable(error);
    EXPECT_EQ(archive->skips.at(0).timestamp, at("2026-08-01T10:00:00Z"));
    EXPECT_TRUE(encode(*archive).contains("\"id\": \"3D4E5F6A-7B8C-4D9E-9F0A-2B3C4D5E6F7A\""));
}

TEST(HistoryFormat, LargeHistoriesAreWrittenAndReadInParallelParts)
{
    const SessionArchive archive = variedArchive(7, 400);
    const QByteArray whole = *HistoryEncoder(1'000'000).encode(archive);
    const auto pieces = HistoryEncoder(60).encodePieces(archive);
    ASSERT_TRUE(pieces);
    EXPECT_GT(pieces->size(), 1);
    EXPECT_EQ(pieces->join(), whole);
    EXPECT_EQ(*HistoryEncoder(60).encode(archive), whole);
    EXPECT_EQ(whole, reference::encode(archive));

    const HistoryDecoder inOnePiece(1'000'000'000);
    const HistoryDecoder inParts(8 * 1024);
    const auto expected = inOnePiece.decode(whole);
    ASSERT_TRUE(expected);
    const auto parallel = inParts.decode(whole);
    EXPECT_GT(inParts.lastRunCount(), 1);
    ASSERT_TRUE(parallel);
    EXPECT_EQ(*parallel, *expected);
    EXPECT_EQ(encode(*parallel), whole);

    // Texts shaped like our sessions list in places the reader must not take for it; a broken
    // session deep inside. Whatever the parts make of them, the answer is the one-piece answer.
    QByteArray elsewhere = whole;
    elsewhere.replace("\"sessions\": [", "\"olderSessions\": [");
    elsewhere.replace("\"skips\": [", "\"sessions\": [],\n  \"skips\": [");
    QByteArray twice = whole;
    twice.replace("\"skips\": [", "\"sessions\": [],\n  \"skips\": [");
    QByteArray broken = whole;
    const qsizetype middle = broken.indexOf("\"status\": \"", broken.size() / 2);
    broken.replace(middle, 12, "\"status\": 7");
    for (const QByteArray &text : {elsewhere, twice, broken}) {
        QString oneError, partsError;
        const auto one = inOnePiece.decode(text, &oneError);
        const auto parts = inParts.decode(text, &partsError);
        EXPECT_EQ(one.has_value(), parts.has_value());
        if (one && parts) {
            EXPECT_EQ(*one, *parts);
        }
        EXPECT_EQ(oneError, partsError);
    }
    EXPECT_TRUE(inOnePiece.decode(elsewhere)->sessions.isEmpty());
    EXPECT_TRUE(inOnePiece.decode(twice)->sessions.isEmpty());
    QString error;
    EXPECT_FALSE(inParts.decode(broken, &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("].status: expected a string, found a number")))
        << qPrintable(error);
}

TEST(HistoryFormat, StreamingStopsWhenAskedAndOnAnUnwritablePiece)
{
    SessionArchive archive = variedArchive(9, 300);
    const HistoryEncoder encoder(20);
    int handed = 0;
    EXPECT_FALSE(encoder.encodeStreaming(archive, [&](const QByteArray &) { return ++handed < 2; }));
    EXPECT_EQ(handed, 2) << "nothing more after the consumer said stop";

    archive.sessions.last().focusedDuration = std::numeric_limits<double>::infinity();
    QByteArray written;
    const auto error = encoder.encodeStreaming(archive, [&](const QByteArray &piece) {
        written += piece;
        return true;
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("finite")));
    EXPECT_FALSE(written.isEmpty());
    EXPECT_FALSE(written.endsWith("\n}")) << "the document was never closed";
}
