/*
 * Tests the JSON history format by writing and reading archives and comparing the results with a
 * fixture, with a plain reference codec, or with each other. Small helpers build the input:
 * `variedArchive` makes pseudo-random archives, while `encode` and `decode` wrap the production
 * codec for tests that expect success or inspect the error. The earlier tests settle what the text
 * looks like and which faults are refused. The later ones split the same work into pieces, runs
 * and worker threads and demand the same bytes, values and error texts as the undivided way. Tests
 * that could hang on a thread run inside `finishesInTime`.
 */
#include "ReferenceHistoryCodec.h"
#include "SessionsTestSupport.h"
#include "TestSupport.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/HistoryEncoder.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/WorkerPool.h"

#include <QRandomGenerator>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

using namespace stillwick;

namespace {

// Expects a literal that ends in Z or an offset, because Qt reads ISO text without one as local
// time. Text that does not parse gives an invalid QDateTime.
QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

std::optional<SessionArchive> decode(const QByteArray &bytes, QString *error = nullptr)
{
    return HistoryDecoder().decode(bytes, error);
}

// For archives that should be writable. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value; after a failure the caller gets an empty array and its own
// comparison fails too. Tests of refusals call the encoder directly instead.
QByteArray encode(const SessionArchive &archive)
{
    QString error;
    const auto bytes = JSONSessionStore::makeEncoder().encode(archive, &error);
    EXPECT_TRUE(bytes) << qPrintable(error);
    return bytes.value_or(QByteArray());
}

// Sessions with every optional field present or absent, awkward text and fractional times.
SessionArchive variedArchive(quint32 seed, int count = 40)
{
    // The seed fixes the texts, times, counts and choices, but the ids come from `createUuid` and
    // differ on each run. Compare output with the archive it was made from, not with stored bytes.
    QRandomGenerator random(seed);
    // Covers what a JSON writer has to treat with care: quotes, a backslash, slashes, control
    // characters, characters beyond ASCII and one outside the 16-bit range. The null QString also
    // ends up inside optionals, where a value that is present but has no text must stay distinct
    // from an absent one.
    const QStringList texts = {QStringLiteral("Work"),
                               QStringLiteral("A/B \"quoted\" \\ back"),
                               QStringLiteral("Lesen – Bücher 📚"),
                               QStringLiteral("tab\tnew\nline\x01"),
                               QString(),
                               QStringLiteral("https://example.org/path")};
    auto text = [&] { return texts[random.bounded(int(texts.size()))]; };
    auto maybe = [&] { return random.bounded(2) == 0; };
    const QDateTime base = at("2026-08-01T10:00:00.000Z");
    // The offset runs from -5,000,000 to 4,999,999 ms, about 83 minutes either side of the base,
    // so nearly all instants carry a fraction of a second. Each is drawn on its own, so an end may
    // come before its start; the format does not object to that.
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
        // The integer overload of `bounded` gives whole numbers and the double overload gives
        // fractions, so both number spellings are written.
        s.plannedDuration = maybe() ? double(random.bounded(14400)) : random.bounded(14400.0);
        // The second branch stays below 0.001, for example 0.5 * 1e-3 = 0.0005, to try small
        // values with many digits.
        s.focusedDuration = maybe() ? double(random.bounded(14400)) : random.bounded(1.0) * 1e-3;
        // The count is drawn once, giving 0 to 2 entries, so empty lists occur too. Braced
        // initialisers are evaluated left to right, which keeps the order of the random draws
        // fixed.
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
            // A link is either synced, refused with a message, or neither, with chances of 1/2,
            // 1/4 and 1/4. It never carries both marks.
            if (maybe())
                l.syncedAt = instant();
            else if (maybe()) {
                l.rejectedAt = instant();
                l.rejectionMessage = text();
            }
            l.uid = optionalText();
            s.links.append(l);
        }
        // The session's own marks follow the same rule as those of a link: synced and rejected
        // exclude each other.
        if (maybe())
            s.verdaleSyncedAt = instant();
        else if (maybe()) {
            s.verdaleRejectedAt = instant();
            s.verdaleRejectionMessage = text();
        }
        if (maybe())
            s.verdaleUID = text();
        archive.sessions.append(s);
    }
    for (int n = 0; n < 3; ++n)
        archive.skips.append({QUuid::createUuid(), instant()});
    return archive;
}

// Cuts an instant the way the written format does. Flooring differs from truncation before 1970:
// -1500 ms gives -2 s, where truncation would give -1 s. Dividing by 1000.0 keeps the fraction
// that `floor` needs; integer division would already have truncated.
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
    // Holds only while the fixture is kept in exactly the layout the encoder writes, including key
    // order, indentation and the lack of any extra trailing newline.
    EXPECT_EQ(encode(*archive), fixture);
    EXPECT_EQ(test::reference::encode(*archive), fixture);

    // These are ASSERTs because the lines below index into the lists, and an index out of range
    // would crash the run instead of failing one test.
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
    // 290.25 has an exact binary form, so comparing with == is sound here.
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
        ASSERT_EQ(bytes, test::reference::encode(archive)) << "seed " << seed;

        // Reading back gives the same archive, with every instant cut to its whole second.
        const auto back = decode(bytes);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->sessions.size(), archive.sessions.size());
        for (qsizetype i = 0; i < archive.sessions.size(); ++i) {
            const Session &a = archive.sessions[i], &b = back->sessions[i];
            EXPECT_EQ(b.startedAt, wholeSeconds(a.startedAt));
            EXPECT_EQ(b.plannedDuration, a.plannedDuration);
            // Durations are compared exactly, so the written text must carry enough digits to
            // restore the same double.
            EXPECT_EQ(b.focusedDuration, a.focusedDuration);
            EXPECT_EQ(b.modeName, a.modeName);
            EXPECT_EQ(b.distractions.size(), a.distractions.size());
            EXPECT_EQ(b.links.size(), a.links.size());
        }
        // Covers the fields not compared one by one above. The instants read back are already
        // whole seconds, so cutting them again changes nothing and the bytes must match.
        EXPECT_EQ(encode(*back), bytes);
    }
}

TEST(HistoryFormat, EmptyArchiveAndOptionalKeys)
{
    // Pins the layout: two spaces of indentation, empty lists on one line and no newline after the
    // closing brace.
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
    // Unset optionals must leave their key out altogether rather than write null. The quotes are
    // part of the search, so "end" is not found inside "endedAt"; it would show up only if the
    // open pause had been written with an end.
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
    // JSON has no spelling for NaN or infinity, so the encoder has to refuse instead of writing
    // text that no reader would accept.
    s.plannedDuration = std::nan("");
    archive.sessions.append(s);
    QString error;
    EXPECT_FALSE(JSONSessionStore::makeEncoder().encode(archive, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("finite")));

    // Repairs the first fault so that the invalid `lastSeenAt` set next is the only reason left to
    // refuse.
    archive.sessions[0].plannedDuration = 60;
    archive.sessions[0].lastSeenAt = QDateTime();
    EXPECT_FALSE(JSONSessionStore::makeEncoder().encode(archive));
}

TEST(HistoryFormat, LegacyHistoryTakesDefaults)
{
    // Leaves out `lastSeenAt`, `focusedDuration`, `wasInterrupted` and the pause and distraction
    // lists, sets `modeName` and `links` to null, and adds an unknown key with nested content.
    // None of this may fail the read.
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
    // Without a stored `lastSeenAt` the reader falls back on the start of the session.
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
TEST(HistoryFormat, RefusalMarksAndAccountsRoundTripAndUnknownKeysArePassedOver)
{
    // `replace` does nothing when its pattern is not found, so a changed fixture shows up only in
    // the checks on `rejectedAt` and the messages below.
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
    // Both sides are optionals and `archive` is known to hold a value, so a failed decode also
    // fails this comparison.
    EXPECT_EQ(decode(written), archive);
    EXPECT_TRUE(written.contains("\"rejectionMessage\": \"Verdale replied with 400.\""));

    // The planner account a link or session was recorded under is kept the same way.
    QByteArray owned = test::readFile(test::dataFile(QStringLiteral("history-format.json")));
    owned.replace("\"kind\": \"habit\",", "\"kind\": \"habit\", \"uid\": \"uid-1\",");
    owned.replace("\"wasInterrupted\": true", "\"verdaleUID\": \"uid-2\", \"wasInterrupted\": true");
    const auto withAccounts = decode(owned, &error);
    ASSERT_TRUE(withAccounts) << qPrintable(error);
    EXPECT_EQ(withAccounts->sessions[0].links[1].uid, QStringLiteral("uid-1"));
    EXPECT_EQ(withAccounts->sessions[0].links[0].uid, std::nullopt);
    EXPECT_EQ(decode(encode(*withAccounts)), withAccounts);
    // The reference reader must understand the account keys as well, so that both codecs agree on
    // them and not merely each with itself.
    EXPECT_EQ(test::reference::decode(encode(*withAccounts)), *withAccounts);
    // Counts the sessions that received the account. `replace` changes every match, so a result of
    // 1 also shows that the pattern occurs once in the fixture and that the account did not spread
    // to other sessions.
    int owners = 0;
    for (const Session &session : withAccounts->sessions)
        owners += session.verdaleUID == QStringLiteral("uid-2");
    EXPECT_EQ(owners, 1);

    // Keys this reader does not know, in a link and in a session, change nothing.
    QByteArray future = test::readFile(test::dataFile(QStringLiteral("history-format.json")));
    // Decoded before the edits below, to serve as the expected value.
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
    // One edit of the good fixture: `from` is replaced by `to`, and the error must contain
    // `mentions`, usually the path of the faulty value, such as sessions[1].type.
    struct Case {
        const char *what;
        QByteArray from, to;
        const char *mentions;
    };
    // Each entry introduces one kind of fault. The last two use the whole fixture as `from` and so
    // replace the entire text. The NUL case gives its length, 8, because a QByteArray built from a
    // plain literal would stop at the NUL and lose it.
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
        // Tells a pattern that no longer occurs in the fixture apart from a reader that accepted a
        // faulty text.
        ASSERT_NE(bad, good) << c.what;
        QString error;
        EXPECT_FALSE(decode(bad, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << c.what << ": " << qPrintable(error);
    }
}

TEST(HistoryFormat, HostileNestingIsRefusedNotRecursed)
{
    // The 200,000 brackets are balanced, so depth is the only fault. They sit under an unknown
    // key, which shows that the limit also applies to values the reader passes over; a reader
    // recursing once per level could run out of stack here.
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
    // 12:00 at an offset of +02:00 is 10:00 UTC.
    EXPECT_EQ(archive->skips.at(0).timestamp, at("2026-08-01T10:00:00Z"));
    // Other spellings are accepted on reading but not kept: the id is written back in upper case.
    EXPECT_TRUE(encode(*archive).contains("\"id\": \"3D4E5F6A-7B8C-4D9E-9F0A-2B3C4D5E6F7A\""));
}

TEST(HistoryFormat, LargeHistoriesAreWrittenAndReadInParallelParts)
{
    const SessionArchive archive = variedArchive(7, 400);
    // The encoder's argument limits the sessions in one piece. A million is far above the 400
    // sessions here, so this is the undivided text.
    const QByteArray whole = *HistoryEncoder(1'000'000).encode(archive);
    const auto pieces = HistoryEncoder(60).encodePieces(archive);
    ASSERT_TRUE(pieces);
    EXPECT_GT(pieces->size(), 1);
    // The pieces join without a separator, so the commas between sessions and the opening and
    // closing text must already be inside them.
    EXPECT_EQ(pieces->join(), whole);
    EXPECT_EQ(*HistoryEncoder(60).encode(archive), whole);
    EXPECT_EQ(whole, test::reference::encode(archive));

    const HistoryDecoder inOnePiece(1'000'000'000);
    const HistoryDecoder inParts(8 * 1024);
    const auto expected = inOnePiece.decode(whole);
    ASSERT_TRUE(expected);
    int runs = 0;
    const auto parallel = inParts.decodeInRuns(whole, &runs);
    // Without this check the comparisons below could pass even if the text had never been split.
    EXPECT_GT(runs, 1);
    ASSERT_TRUE(parallel);
    EXPECT_EQ(inParts.decode(whole), parallel);
    EXPECT_EQ(*parallel, *expected);
    EXPECT_EQ(encode(*parallel), whole);

    // Texts shaped like our sessions list in places the reader must not take for it; a broken
    // session deep inside. Whatever the parts make of them, the answer is the one-piece answer.
    QByteArray elsewhere = whole;
    // Hides the real list under a key the reader does not know, while its content still looks like
    // a list of sessions.
    elsewhere.replace("\"sessions\": [", "\"olderSessions\": [");
    // Has to follow the rename above. Done first, the "sessions" key inserted here would be
    // renamed along with the real one.
    elsewhere.replace("\"skips\": [", "\"sessions\": [],\n  \"skips\": [");
    QByteArray twice = whole;
    // The key now occurs twice and the last one counts, so the empty list wins over the 400
    // sessions before it.
    twice.replace("\"skips\": [", "\"sessions\": [],\n  \"skips\": [");
    QByteArray broken = whole;
    // Searching from the middle of the text puts the fault far from both ends of the sessions
    // list.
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
        // The error text includes the session's index, so a fault found in one part must be
        // reported by its position in the whole list, not in that part.
        EXPECT_EQ(oneError, partsError);
    }
    EXPECT_TRUE(inOnePiece.decode(elsewhere)->sessions.isEmpty());
    EXPECT_TRUE(inOnePiece.decode(twice)->sessions.isEmpty());
    QString error;
    EXPECT_FALSE(inParts.decode(broken, &error));
    // The index before the bracket is left open because it depends on which session the middle of
    // the text falls in.
    EXPECT_TRUE(error.endsWith(QStringLiteral("].status: expected a string, found a number")))
        << qPrintable(error);
}

TEST(HistoryFormat, StreamingStopsWhenAskedAndOnAnUnwritablePiece)
{
    SessionArchive archive = variedArchive(9, 300);
    const HistoryEncoder encoder(20);
    int handed = 0;
    // The consumer returns true for piece 1 and false for piece 2. Stopping at the consumer's wish
    // is not an error, so the returned optional stays empty.
    EXPECT_FALSE(encoder.encodeStreaming(archive, [&](const QByteArray &) { return ++handed < 2; }));
    EXPECT_EQ(handed, 2) << "nothing more after the consumer said stop";

    // Only the last session is unwritable, so pieces before it have already been handed over when
    // the error comes up. A caller must therefore discard what it has received whenever an error
    // is returned.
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

// Hostile texts placed in a session in the middle of a large file, where the parallel read
// meets them inside one of its runs: both ways of reading give the same answer, and whatever
// is accepted can be written back (a history that loads must never make every save fail).
TEST(HistoryFormat, ParallelAndOnePieceReadsAgreeOnHostileInputs)
{
    SessionArchive archive = variedArchive(11, 400);
    Session &target = archive.sessions[200];
    // The three slots are marks that each case replaces in the finished text. The date in 2031
    // lies years outside the range `variedArchive` draws from.
    target.modeName = QStringLiteral("@slot@");
    target.plannedDuration = 4242.4242;
    target.startedAt = at("2031-01-02T03:04:05Z");
    const QByteArray whole = encode(archive);
    const QByteArray nameSlot = "\"@slot@\"", numberSlot = "4242.4242", dateSlot = "\"2031-01-02T03:04:05Z\"";
    // `replace` changes every match, so a slot that also occurred elsewhere, say as part of
    // another number, would alter more than the target session.
    ASSERT_EQ(whole.count(nameSlot), 1);
    ASSERT_EQ(whole.count(numberSlot), 1);
    ASSERT_EQ(whole.count(dateSlot), 1);

    // `accepted` is the expected verdict of every way of reading, and `planned`, where given, is
    // the exact duration the number must become.
    struct Case {
        QByteArray what, slot, text;
        bool accepted;
        std::optional<double> planned = std::nullopt;
    };
    // The bounds worth knowing: 18446744073709551616 is 2^64, one more than an unsigned 64-bit
    // integer holds. 00:30 at +01:00 on the first day of year 0000 falls in the year before it in
    // UTC, and 23:30 at -01:00 on the last day of 9999 falls in year 10000; neither fits a
    // four-digit year. -0e308 passes as 0.0 because negative zero compares equal to zero.
    QList<Case> cases = {
        {"0e308 is zero", numberSlot, "0e308", true, 0.0},
        {"-0e308 is zero", numberSlot, "-0e308", true, 0.0},
        {"below the smallest double", numberSlot, "1e-400", true, 0.0},
        {"smallest double", numberSlot, "4.9e-324", true, 4.9e-324},
        {"largest double", numberSlot, "1.7976931348623157e308", true, 1.7976931348623157e308},
        {"beyond 64 bits", numberSlot, "18446744073709551616", true, 18446744073709551616.0},
        {"below 64 bits", numberSlot, "-9223372036854775809", true, -9223372036854775809.0},
        {"exactly one tenth", numberSlot, "0.1", true, 0.1},
        {"beyond the largest double", numberSlot, "1.8e308", false},
        {"exponent beyond 308 (the parser's limit)", numberSlot, "0e400", false},
        {"exponent without digits", numberSlot, "1e", false},
        {"year 0000 less an hour", dateSlot, "\"0000-01-01T00:30:00+01:00\"", false},
        {"year 10000 by an offset", dateSlot, "\"9999-12-31T23:30:00-01:00\"", false},
        {"first writable second", dateSlot, "\"0000-01-01T00:00:00Z\"", true},
        {"last writable second", dateSlot, "\"9999-12-31T23:59:59Z\"", true},
        {"no such day", dateSlot, "\"2026-02-29T10:00:00Z\"", false},
        {"escaped NUL kept", nameSlot, "\"a\\u0000b\"", true},
        {"raw NUL", nameSlot, QByteArray("\"a\0b\"", 5), false},
        {"not UTF-8", nameSlot, "\"\xC3\x28\"", false},
        {"not UTF-8 in a member not read", nameSlot, "\"x\", \"later\": \"\xC3\x28\"", true},
        {"control byte in a member not read", nameSlot, "\"x\", \"later\": \"a\x1C\"", false},
        {"repeated key: the last counts", nameSlot, "\"first\", \"modeName\": \"second\"", true},
        {"nested 64 deep in a member not read", nameSlot,
         "\"x\", \"later\": " + QByteArray(64, '[') + QByteArray(64, ']'), true},
        {"nested 65 deep in a member not read", nameSlot,
         "\"x\", \"later\": " + QByteArray(65, '[') + QByteArray(65, ']'), false},
    };
    // Raw control bytes at every position of a 16-byte block, in whichever buffer each read
    // places the text.
    for (char control : {'\x01', '\x19', '\x1A', '\x1B', '\x1C', '\x1D', '\x1E', '\x1F'}) {
        // 32 consecutive offsets meet each position of a 16-byte block twice, wherever the string
        // happens to start in memory. With eight control bytes this adds 256 cases, all refused
        // because JSON requires such bytes to be escaped.
        for (int offset = 0; offset < 32; ++offset)
            cases.append({"control byte " + QByteArray::number(uchar(control), 16) + " at " +
                              QByteArray::number(offset),
                          nameSlot, '"' + QByteArray(offset, 'a') + control + QByteArray(40, 'b') + '"',
                          false});
    }

    const HistoryDecoder decoder(8 * 1024);
    for (const Case &c : cases) {
        QByteArray text = whole;
        text.replace(c.slot, c.text);
        QString oneError, error;
        // The one-piece read is the yardstick: the run-wise read and the ordinary `decode` are
        // both measured against it.
        const auto one = HistoryDecoder::decodeInOnePiece(text, &oneError);
        int runs = 0;
        const auto parts = decoder.decodeInRuns(text, &runs);
        EXPECT_EQ(one.has_value(), c.accepted) << c.what.constData() << ": " << qPrintable(oneError);
        EXPECT_EQ(parts.has_value(), one.has_value()) << c.what.constData();
        EXPECT_EQ(decoder.decode(text, &error), one) << c.what.constData();
        EXPECT_EQ(error, oneError) << c.what.constData();
        // A refused text has no archive to compare or write back, and its run count is not
        // checked.
        if (!one || !parts)
            continue;
        EXPECT_GT(runs, 1) << c.what.constData();
        EXPECT_EQ(*parts, *one) << c.what.constData();
        if (c.planned) {
            EXPECT_EQ(one->sessions[200].plannedDuration, *c.planned) << c.what.constData();
        }
        QString writeError;
        const auto written = JSONSessionStore::makeEncoder().encode(*one, &writeError);
        ASSERT_TRUE(written) << c.what.constData() << ": " << qPrintable(writeError);
        // Full equality is possible because the text only held whole seconds, so writing drops
        // nothing.
        EXPECT_EQ(HistoryDecoder::decodeInOnePiece(*written), one) << c.what.constData();
    }
    // The loop only shows that both reads agree on a repeated key; this shows which value they
    // agree on. `replace` edits in place, hence the copy of `whole`.
    const auto repeated = HistoryDecoder::decodeInOnePiece(
        QByteArray(whole).replace(nameSlot, "\"first\", \"modeName\": \"second\""));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->sessions[200].modeName, QStringLiteral("second"));
}

namespace {

// Runs `body`, ending the whole test run when it has not returned within a minute: a hang
// would otherwise only show as the suite's time-out.
void finishesInTime(const std::function<void()> &body)
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        // The predicate is checked before waiting as well as after each wake-up, so a body that
        // finishes before the watchdog starts to wait is noticed, and a spurious wake-up does not
        // end the wait.
        if (!changed.wait_for(guard, std::chrono::minutes(1), [&] { return done; })) {
            std::fprintf(stderr, "still running after a minute: hung\n");
            // A hung thread cannot be stopped from outside, and joining it would hang as well, so
            // the process has to end.
            std::abort();
        }
    });
    // `body` must not let an exception out: the watchdog would be destroyed while still joinable,
    // which terminates the process. A failed ASSERT is fine, since it returns from the lambda
    // only.
    body();
    {
        // Setting the flag under the lock keeps the notification from slipping in between the
        // watchdog's check and its wait. The lock is released before notifying, so the woken
        // thread can take it at once.
        std::lock_guard guard(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
}

} // namespace

// A write error thrown by the consumer while far more pieces remain than the workers may run
// ahead: the workers stop and the error reaches the caller, and the pool serves the next save.
TEST(HistoryFormat, StreamingStopsItsWorkersWhenTheConsumerThrows)
{
    const SessionArchive archive = variedArchive(5, 300);
    // Declared before the encoder, which uses it through a pointer, so that it is destroyed after
    // it.
    WorkerPool pool(3);
    // One session per piece gives 300 pieces for three workers, leaving plenty of work outstanding
    // when the consumer throws at the second.
    const HistoryEncoder encoder(1, &pool);
    finishesInTime([&] {
        int handed = 0;
        EXPECT_THROW(encoder.encodeStreaming(archive,
                                             [&](const QByteArray &) -> bool {
                                                 if (++handed == 2)
                                                     throw std::runtime_error("disk full");
                                                 return true;
                                             }),
                     std::runtime_error);
        EXPECT_EQ(handed, 2);
        // Uses the same pool again: workers still stuck on the abandoned save would make this hang
        // or give wrong bytes.
        EXPECT_EQ(encoder.encode(archive), test::reference::encode(archive));
    });
}

// Workers that cannot be started leave the calling thread to encode and decode alone.
TEST(HistoryFormat, CodecWorksWhenWorkerThreadsFailToStart)
{
    const SessionArchive archive = variedArchive(6, 300);
    const QByteArray expected = test::reference::encode(archive);
    // 0 leaves no workers at all; 1 gives a pool that starts one and fails on the next, although
    // four are asked for.
    for (int startable : {0, 1}) {
        int started = 0;
        // Stands in for thread creation and throws the error `std::thread` raises when the system
        // has no threads to give. `started` is captured by reference and has to outlive the pool.
        WorkerPool pool(4, [&](std::function<void()> body) {
            if (started == startable)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        });
        // The pool must absorb the failure in its constructor and count only the workers that
        // really started.
        ASSERT_EQ(pool.size(), startable);
        finishesInTime([&] {
            const auto pieces = HistoryEncoder(1, &pool).encodePieces(archive);
            ASSERT_TRUE(pieces);
            // One piece for each of the 300 sessions, so the opening text, the skips and the
            // closing brace share pieces with sessions instead of having their own.
            EXPECT_EQ(pieces->size(), 300);
            EXPECT_EQ(pieces->join(), expected);
            int runs = 0;
            EXPECT_EQ(HistoryDecoder(8 * 1024, &pool).decodeInRuns(expected, &runs),
                      HistoryDecoder::decodeInOnePiece(expected));
            // The text is split even when there is no worker to share it with; the calling thread
            // then reads the runs itself.
            EXPECT_GT(runs, 1);
        });
    }
}
