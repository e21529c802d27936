/*
 * Checks the history export in two halves. The first half calls the CSV writer directly and
 * compares text: a golden file, single cells, instants in several zones, column values and row
 * order. The second half writes real files in a temporary directory that also holds a stand-alone
 * history file, and checks the bytes, the replacing of an existing file, the errors, and the
 * refusal to write over that history by whatever path it is reached. The export instant is passed
 * in rather than read from a clock, so sessions that are still open give the same numbers on each
 * run.
 */
#include "stats/HistoryExporter.h"

#include "ResultPrinter.h"
#include "StatsTestSupport.h"
#include "platform/fake/FakeClock.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/JSONSessionStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace stillwick {
namespace {

using namespace test;
using Format = HistoryExporter::Format;

// Compared as a whole with the error message, so a change of wording in the exporter has to be
// made here too.
const QString refusal = QStringLiteral(
    "This is Stillwick's own history file; saving the export over it would replace your history. "
    "Choose another name or folder.");

// Uses EXPECT because a function that returns a value cannot use ASSERT. When decoding fails the
// test is marked failed and goes on with an empty archive.
SessionArchive decodeFixture(const QString &name)
{
    QString error;
    const auto archive = HistoryDecoder().decode(readFile(dataFile(name)), &error);
    EXPECT_TRUE(archive.has_value()) << error.toStdString();
    return archive.value_or(SessionArchive{});
}

// The CSV of one session, as its data line(s).
QString rowOf(const Session &session, const QTimeZone &zone = QTimeZone::utc(),
              const QDateTime &exportedAt = utc("2026-08-17T12:00:00Z"))
{
    // Cuts off the header and the line feed after it. The line feed that ends the row stays, so
    // the last field of a split row still carries it.
    const QString text = HistoryExporter::csv(archiveOf({session}), zone, exportedAt);
    return text.mid(HistoryExporter::csvHeader.size() + 1);
}

// The raw values are matched with their case: "json" is a format, "JSON" is none.
TEST(HistoryExporterTest, FormatsAndSuggestedNames)
{
    EXPECT_EQ(HistoryExporter::allFormats, (std::array{Format::json, Format::csv}));
    EXPECT_EQ(HistoryExporter::rawValue(Format::json), QStringLiteral("json"));
    EXPECT_EQ(HistoryExporter::formatFromRawValue(QStringLiteral("csv")), Format::csv);
    EXPECT_EQ(HistoryExporter::formatFromRawValue(QStringLiteral("json")), Format::json);
    EXPECT_EQ(HistoryExporter::formatFromRawValue(QStringLiteral("JSON")), std::nullopt);
    EXPECT_EQ(HistoryExporter::formatFromRawValue(QStringLiteral("xml")), std::nullopt);
    EXPECT_EQ(HistoryExporter::suggestedFileName(Format::json), QStringLiteral("stillwick-history.json"));
    EXPECT_EQ(HistoryExporter::suggestedFileName(Format::csv), QStringLiteral("stillwick-history.csv"));
}

// Every status, the older "study" type, an equal start, open pauses,
// daylight-saving changes, quoting and neutralised formulas, in one small history.
TEST(HistoryExporterTest, GoldenFile)
{
    const SessionArchive archive = decodeFixture(QStringLiteral("export-history.json"));
    // Both the zone and the export instant shape the text, so the golden file matches just this
    // pair; changing either means writing the expected file anew.
    const QString text = HistoryExporter::csv(archive, zone("Europe/Berlin"), utc("2026-08-17T09:30:00Z"));
    EXPECT_EQ(text, QString::fromUtf8(readFile(dataFile(QStringLiteral("export-history.csv")))));
}

// The column order spelled out here is what the field numbers in the tests below count on, from 0:
// started_at is 3, planned_seconds 5 and focused_seconds 6.
TEST(HistoryExporterTest, EmptyHistoryIsTheHeaderAndALineFeed)
{
    EXPECT_EQ(
        HistoryExporter::csv({}, QTimeZone::utc(), utc("2026-08-17T12:00:00Z")),
        QStringLiteral("id,type,status,started_at,ended_at,planned_seconds,focused_seconds,paused_seconds,"
                       "interrupted,distraction_count,distraction_apps\n"));
}

// One row of the table of cells. The name also becomes part of the test's name, where googletest
// takes letters, digits and underscores, hence no spaces or hyphens.
struct FieldCase {
    const char *name;
    QStringList appNames;
    QString cell; // the distraction_apps cell as written
};

// googletest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const FieldCase &c, std::ostream *out)
{
    *out << c.name;
}

class DistractionAppsCellTest : public testing::TestWithParam<FieldCase> {};

// Two steps show in the expected cells. A cell that begins with =, +, -, @, a tab or a carriage
// return gets an apostrophe in front and is quoted: +1 Calculator becomes "'+1 Calculator". A cell
// with a comma, a quote or a line break is quoted, with inner quotes doubled. What counts is the
// first character of the joined cell, so Mail followed by =cmd stays Mail; =cmd, and a leading
// space leaves =cmd as it is.
TEST_P(DistractionAppsCellTest, IsWrittenSafely)
{
    const FieldCase &c = GetParam();
    Session s = completed(utc("2026-08-17T10:00:00Z"));
    // The names go in one by one, repeats included, so joining them with "; " and dropping later
    // duplicates is left to the exporter. The two spellings of Café differ in their code points,
    // and the first one seen is kept.
    for (const QString &name : c.appNames)
        s.distractions.append(distraction(s, s.startedAt, name.toLower(), name));
    const QString row = rowOf(s);
    // The row is not split at commas, since the cell may hold commas and line feeds itself. The
    // comma in front pins the start of the cell, so a stray quote or apostrophe there fails the
    // test.
    EXPECT_TRUE(row.endsWith(QLatin1Char(',') + c.cell + QLatin1Char('\n')))
        << row.toStdString() << "\nexpected cell: " << c.cell.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cells, DistractionAppsCellTest,
    testing::Values(
        FieldCase{"plain",                           {QStringLiteral("Mail")},                   QStringLiteral("Mail")},
        FieldCase{"distinct_in_first_seen_order",    {QStringLiteral("Mail"), QStringLiteral("Firefox"), QStringLiteral("Mail")}, QStringLiteral("Mail; Firefox")},
        FieldCase{"canonically_equal_names_are_one", {QStringLiteral("Caf\u00e9"), QStringLiteral("Cafe\u0301")}, QStringLiteral("Caf\u00e9")},
        FieldCase{"comma",                           {QStringLiteral("Comma, Inc")},             QStringLiteral("\"Comma, Inc\"")},
        FieldCase{"double_quote",                    {QStringLiteral("Say \"hi\"")},             QStringLiteral("\"Say \"\"hi\"\"\"")},
        FieldCase{"line_feed",                       {QStringLiteral("Line\nBreak")},            QStringLiteral("\"Line\nBreak\"")},
        FieldCase{"carriage_return",                 {QStringLiteral("Car\rReturn")},            QStringLiteral("\"Car\rReturn\"")},
        FieldCase{"semicolon_and_spaces_alone",      {QStringLiteral(" a;b ")},                  QStringLiteral(" a;b ")},
        FieldCase{"equals",                          {QStringLiteral("=HYPERLINK(\"http://x.example\")")}, QStringLiteral("\"'=HYPERLINK(\"\"http://x.example\"\")\"")},
        FieldCase{"plus",                            {QStringLiteral("+1 Calculator")},          QStringLiteral("\"'+1 Calculator\"")},
        FieldCase{"minus",                           {QStringLiteral("-2+3")},                   QStringLiteral("\"'-2+3\"")},
        FieldCase{"at",                              {QStringLiteral("@SUM(A1)")},               QStringLiteral("\"'@SUM(A1)\"")},
        FieldCase{"tab",                             {QStringLiteral("\tTabbed")},               QStringLiteral("\"'\tTabbed\"")},
        FieldCase{"leading_carriage_return",         {QStringLiteral("\rcmd")},                  QStringLiteral("\"'\rcmd\"")},
        FieldCase{"formula_later_in_the_cell",       {QStringLiteral("Mail"), QStringLiteral("=cmd")},           QStringLiteral("Mail; =cmd")},
        FieldCase{"formula_after_a_space",           {QStringLiteral(" =cmd")},                  QStringLiteral(" =cmd")},
        FieldCase{"none",                            {},                         QStringLiteral("")}),
    [](const auto &testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(HistoryExporterTest, LineFeedInANameKeepsTheRowTogetherInQuotes)
{
    // Splitting at line feeds ignores the quotes, so this one session gives three physical lines
    // with the header. The quote opened before Line is closed after Break, which is how a CSV
    // reader knows the two belong to one row.
    Session s = completed(utc("2026-08-17T10:00:00Z"));
    s.distractions = {distraction(s, s.startedAt, QStringLiteral("x"), QStringLiteral("Line\nBreak"))};
    const QString text = HistoryExporter::csv(archiveOf({s}), QTimeZone::utc(), s.startedAt);
    const QStringList physical = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(physical.size(), 3);
    EXPECT_TRUE(physical[1].endsWith(QLatin1String(",\"Line")));
    EXPECT_EQ(physical[2], QLatin1String("Break\""));
}

// One instant, given in UTC, and the text expected for it in the given zone. The name serves as
// the test's name as well.
struct InstantCase {
    const char *name;
    QTimeZone zone;
    const char *instant;
    const char *written;
};

void PrintTo(const InstantCase &c, std::ostream *out)
{
    *out << c.name;
}

class InstantTest : public testing::TestWithParam<InstantCase> {};

// The zone may move the date: 20:00 UTC at +05:45 is 01:45 on the next day. Fractions are floored,
// not cut towards zero, which matters before 1970: half a second before the epoch is 23:59:59,
// where cutting would give midnight. A zero offset is written as Z whichever zone it comes from,
// and an offset with seconds keeps them: 12:00:00 less 00:44:30 is 11:15:30.
TEST_P(InstantTest, StartIsWrittenInTheZoneInWholeSeconds)
{
    const InstantCase &c = GetParam();
    const QStringList fields = rowOf(completed(utc(c.instant)), c.zone).split(QLatin1Char(','));
    // Stops here if the row is too short, since reading field 3 would then run past the end of the
    // list. The split is sound because this session has no app names that could hold a comma.
    ASSERT_GT(fields.size(), 3);
    EXPECT_EQ(fields[3], QLatin1String(c.written));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Zones, InstantTest,
    testing::Values(
        InstantCase{"three_hours_ahead",           QTimeZone(3 * 3600),            "2026-08-17T09:00:00Z",     "2026-08-17T12:00:00+03:00"},
        InstantCase{"offset_zero",                 QTimeZone(0),                   "2026-08-17T09:00:00Z",     "2026-08-17T09:00:00Z"},
        InstantCase{"utc",                         QTimeZone::utc(),               "2026-08-17T09:00:00Z",     "2026-08-17T09:00:00Z"},
        InstantCase{"london_winter_is_zero",       zone("Europe/London"),          "2026-01-17T09:00:00Z",     "2026-01-17T09:00:00Z"},
        InstantCase{"london_summer",               zone("Europe/London"),          "2026-08-17T09:00:00Z",     "2026-08-17T10:00:00+01:00"},
        InstantCase{"quarter_hour_offset",         zone("Asia/Kathmandu"),         "2026-08-17T20:00:00Z",     "2026-08-18T01:45:00+05:45"},
        InstantCase{"behind_by_half_hours",        zone("America/St_Johns"),       "2026-01-01T02:00:00Z",     "2025-12-31T22:30:00-03:30"},
        InstantCase{"fraction_is_dropped",         QTimeZone::utc(),               "2026-08-17T09:00:00.999Z", "2026-08-17T09:00:00Z"},
        InstantCase{"fraction_before_1970_floors", QTimeZone::utc(),               "1969-12-31T23:59:59.500Z", "1969-12-31T23:59:59Z"},
        InstantCase{"cairo_day_without_midnight",  zone("Africa/Cairo"),           "2026-04-23T22:00:00Z",     "2026-04-24T01:00:00+03:00"},
        InstantCase{"old_offset_with_seconds",     zone("Africa/Monrovia"),        "1971-06-01T12:00:00Z",     "1971-06-01T11:15:30-00:44:30"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(HistoryExporterTest, SessionColumns)
{
    const QDateTime start = utc("2026-08-17T09:00:00Z");
    const QDateTime exportedAt = utc("2026-08-17T09:40:00Z");

    // A session still open has an empty ended_at, and its open pause is counted up to the export:
    // 60 seconds for the closed pause, plus 09:30 to 09:40, which is 600, gives 660. The id is
    // written in capitals without braces.
    Session running = session(SessionStatus::running, start, 600);
    running.id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    running.plannedDuration = 1500;
    running.pauseIntervals = {{start.addSecs(60), start.addSecs(120)}, {start.addSecs(1800), std::nullopt}};
    EXPECT_EQ(rowOf(running, QTimeZone::utc(), exportedAt),
              QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D,work,running,2026-08-17T09:00:00Z,,1500,"
                             "600,660,false,0,\n"));

    // Seconds are cut, not rounded: 1499.9 becomes 1499 and 3000.99 becomes 3000. The end,
    // 09:24:59, is likewise 1499 whole seconds after the start.
    Session cancelled = session(SessionStatus::cancelled, start, 1499.9, SessionType::study);
    cancelled.plannedDuration = 3000.99;
    cancelled.wasInterrupted = true;
    cancelled.pauseIntervals = {{start.addSecs(10), start.addSecs(5)}}; // ends before it starts: 0
    const QStringList fields = rowOf(cancelled, QTimeZone::utc(), exportedAt).split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 11);
    // Leaves out the id, which this test does not set, and the last cell, which still has the
    // row's line feed.
    EXPECT_EQ(fields.mid(1, 9),
              (QStringList{QStringLiteral("study"), QStringLiteral("cancelled"),
                           QStringLiteral("2026-08-17T09:00:00Z"), QStringLiteral("2026-08-17T09:24:59Z"),
                           QStringLiteral("3000"), QStringLiteral("1499"), QStringLiteral("0"),
                           QStringLiteral("true"), QStringLiteral("0")}));

    // Values at the edge of the number format: -0.5 is written as 0 with no minus sign, and 1e20,
    // too large for a 64-bit integer, is written out in full digits rather than overflowing or
    // turning to an exponent.
    Session odd = completed(start);
    odd.type = SessionType::breakTime;
    odd.status = SessionStatus::idle;
    odd.plannedDuration = -0.5;
    odd.focusedDuration = 1e20;
    const QStringList oddFields = rowOf(odd).split(QLatin1Char(','));
    ASSERT_EQ(oddFields.size(), 11);
    EXPECT_EQ(oddFields.mid(1, 2), (QStringList{QStringLiteral("break"), QStringLiteral("idle")}));
    EXPECT_EQ(oddFields.mid(5, 2),
              (QStringList{QStringLiteral("0"), QStringLiteral("100000000000000000000")}));
}

TEST(HistoryExporterTest, RowsFollowStartsAndEqualStartsKeepArchiveOrder)
{
    // The archive holds late, tieA, early, tieB, and the rows come out as early, tieA, tieB, late.
    // An unstable sort could swap the two ties, so the exporter has to keep their order.
    const Session late = completed(utc("2026-08-17T12:00:00Z"));
    const Session early = completed(utc("2026-08-15T12:00:00Z"));
    const Session tieA = completed(utc("2026-08-16T12:00:00Z"));
    const Session tieB = session(SessionStatus::cancelled, utc("2026-08-16T12:00:00Z"));
    const QStringList lines = HistoryExporter::csv(archiveOf({late, tieA, early, tieB}), QTimeZone::utc(),
                                                   utc("2026-08-17T13:00:00Z"))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList ids;
    for (const QString &line : lines.mid(1))
        ids.append(line.section(QLatin1Char(','), 0, 0));
    // Writes the id the way the exporter does, so the two can be compared as text.
    auto text = [](const Session &s) { return s.id.toString(QUuid::WithoutBraces).toUpper(); };
    EXPECT_EQ(ids, (QStringList{text(early), text(tieA), text(tieB), text(late)}));
}

// Gives each test a temporary directory with a history file in data/Stillwick and an archive of
// one completed session, which a test may replace before it exports.
class ExportFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        // The text is no valid history on purpose of comparison: any export over it would change
        // the bytes that the refusal test reads back.
        ASSERT_TRUE(writeFile(historyFile(), "the live history"));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString folder() const { return path(QStringLiteral("data/Stillwick")); }
    QString historyFile() const { return folder() + QStringLiteral("/history.json"); }
    // Looks for names ending in .tmp in the history folder and at the top of the temporary
    // directory; deeper folders are not searched.
    QStringList leftovers() const
    {
        QStringList found;
        for (const QString &dir : {folder(), m_dir.path()}) {
            for (const QString &name : QDir(dir).entryList(QDir::Files))
                if (name.endsWith(QLatin1String(".tmp")))
                    found.append(name);
        }
        return found;
    }
    // Leaving out the history means the fixture's own file, not that there is none. A test for a
    // history without a file therefore has to call export_ itself, as the last one does.
    Result<void> exportTo(const QString &destination, Format format = Format::json,
                          std::optional<QString> history = std::nullopt)
    {
        return HistoryExporter::export_(m_archive, format, QTimeZone::utc(), destination,
                                        history ? history : std::optional<QString>(historyFile()),
                                        utc("2026-08-17T12:00:00Z"));
    }

    QTemporaryDir m_dir;
    SessionArchive m_archive = archiveOf({completed(utc("2026-08-17T10:00:00Z"))});
};

TEST_F(ExportFileTest, JsonExportIsTheHistoryFilesBytes)
{
    // Enough sessions for the encoder to work in several pieces.
    QList<Session> sessions;
    // The fractional duration, the quotes, the slash and the letter outside ASCII are there so
    // that number formatting and escaping take part in the comparison, not just plain text.
    for (int i = 0; i < 4500; ++i) {
        Session s = completed(utc("2026-01-01T08:00:00Z").addSecs(qint64(i) * 1800), 1500.25);
        s.distractions = {distraction(s, s.startedAt, QStringLiteral("org.mozilla.firefox"),
                                      QStringLiteral("Firefox \"Nightly\" / ü"),
                                      QStringLiteral("video.example"))};
        sessions.append(s);
    }
    m_archive = archiveOf(sessions);
    // A skip as well, so the comparison covers more of the archive than its sessions.
    m_archive.skips = {SkipEvent{QUuid::createUuid(), utc("2026-02-01T08:00:00Z")}};

    ASSERT_EQ(exportTo(path(QStringLiteral("stillwick-history.json"))), Result<void>());
    const QByteArray exported = readFile(path(QStringLiteral("stillwick-history.json")));
    // The export is compared twice: here with the encoder's output, below with a file the store
    // itself has saved. The second would catch a store that adds or changes something around the
    // encoded bytes.
    EXPECT_EQ(exported, JSONSessionStore::makeEncoder().encode(m_archive).value());

    FakeClock clock;
    // This history.json lies at the top of the temporary directory, so it is not the live file
    // that the fixture protects.
    JSONSessionStore store(path(QStringLiteral("history.json")), clock);
    ASSERT_EQ(store.save(m_archive), Result<void>());
    EXPECT_EQ(exported, readFile(path(QStringLiteral("history.json"))));
}

TEST_F(ExportFileTest, CsvExportIsUtf8WithoutByteOrderMark)
{
    Session s = completed(utc("2026-08-17T10:00:00Z"));
    s.distractions = {distraction(s, s.startedAt, QStringLiteral("x"), QStringLiteral("Caf\u00e9 \u2615"))};
    m_archive = archiveOf({s});
    ASSERT_EQ(exportTo(path(QStringLiteral("stillwick-history.csv")), Format::csv), Result<void>());
    const QByteArray bytes = readFile(path(QStringLiteral("stillwick-history.csv")));
    // A byte order mark would come before "id", so this line is what rules it out.
    EXPECT_TRUE(bytes.startsWith("id,type,status,"));
    EXPECT_EQ(bytes, HistoryExporter::csv(m_archive, QTimeZone::utc(), utc("2026-08-17T12:00:00Z")).toUtf8());
    // The UTF-8 bytes are spelled out: U+00E9 is c3 a9 and U+2615 is e2 98 95. That way the check
    // does not depend on the conversion used in the line above.
    EXPECT_TRUE(bytes.contains("Caf\xc3\xa9 \xe2\x98\x95"));
}

TEST_F(ExportFileTest, ReplacesAnExistingFileWholeAndLeavesNoTemporaryFile)
{
    // The old file is far longer than the export of one session, so writing over its beginning
    // without cutting the rest would leave a tail of x and fail the comparison.
    ASSERT_TRUE(writeFile(path(QStringLiteral("out.json")), QByteArray(100000, 'x')));
    ASSERT_EQ(exportTo(path(QStringLiteral("out.json"))), Result<void>());
    EXPECT_EQ(readFile(path(QStringLiteral("out.json"))),
              JSONSessionStore::makeEncoder().encode(m_archive).value());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

// The exporter must not create the folders on its own: the call fails, its message holds the
// folder's path, and no file appears there.
TEST_F(ExportFileTest, AMissingFolderIsAnErrorThatNamesThePath)
{
    const Result<void> exported = exportTo(path(QStringLiteral("no/such/folder/out.csv")), Format::csv);
    ASSERT_TRUE(exported.hasError());
    EXPECT_TRUE(exported.error().message.contains(path(QStringLiteral("no/such/folder"))))
        << exported.error().message.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("no/such/folder/out.csv"))));
}

TEST_F(ExportFileTest, RefusesEveryPathToTheLiveHistoryFile)
{
    // Sets up four other ways to the same file: through a linked folder, a symbolic link, a link
    // to that link, and a hard link. The hard link is a second name for the same file with no
    // target to follow, so comparing resolved paths would not recognise it.
    ASSERT_TRUE(QFile::link(folder(), path(QStringLiteral("linked-folder"))));
    ASSERT_TRUE(QFile::link(historyFile(), path(QStringLiteral("linked-file.json"))));
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("linked-file.json")), path(QStringLiteral("link-to-link.json"))));
    ASSERT_EQ(::link(QFile::encodeName(historyFile()).constData(),
                     QFile::encodeName(path(QStringLiteral("hard-link.json"))).constData()),
              0);
    const QStringList refused = {
        historyFile(),
        folder() + QStringLiteral("/../Stillwick/./history.json"),
        path(QStringLiteral("linked-folder/history.json")),
        path(QStringLiteral("linked-file.json")),
        path(QStringLiteral("link-to-link.json")),
        path(QStringLiteral("hard-link.json")),
    };
    for (const QString &destination : refused) {
        // Both formats are tried, as a CSV would destroy the history just as a JSON file would.
        for (Format format : HistoryExporter::allFormats) {
            const Result<void> exported = exportTo(destination, format);
            ASSERT_TRUE(exported.hasError()) << destination.toStdString();
            EXPECT_EQ(exported.error().message, refusal);
        }
    }
    // The refusal must also leave things as they were: the content is unchanged, the symbolic link
    // has not been replaced by a plain file, and no temporary file remains.
    EXPECT_EQ(readFile(historyFile()), "the live history");
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("linked-file.json"))).isSymLink());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ExportFileTest, RefusesTheHistoryFileBeforeItExists)
{
    // A fresh install has a history folder but no file yet; an export there would be read as
    // the history at the next start.
    ASSERT_TRUE(QFile::remove(historyFile()));
    // With no file there is nothing whose identity could be compared, so the path through the
    // linked folder has to be recognised by its folder and name.
    ASSERT_TRUE(QFile::link(folder(), path(QStringLiteral("linked-folder"))));
    for (const QString &destination :
         QStringList{historyFile(), path(QStringLiteral("linked-folder/history.json"))}) {
        const Result<void> exported = exportTo(destination);
        ASSERT_TRUE(exported.hasError()) << destination.toStdString();
        EXPECT_EQ(exported.error().message, refusal);
    }
    // Refused before anything is created at the destination.
    EXPECT_FALSE(QFile::exists(historyFile()));
}

TEST_F(ExportFileTest, OtherFilesBesideOrNamedLikeTheHistoryAreFine)
{
    // Neither half of the path is enough for a refusal: one destination shares the file name in
    // another folder, the other two share the folder under other names.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    for (const QString &destination : QStringList{path(QStringLiteral("elsewhere/history.json")),
                                                  folder() + QStringLiteral("/history.json.bak"),
                                                  folder() + QStringLiteral("/stillwick-history.json")})
        EXPECT_EQ(exportTo(destination), Result<void>()) << destination.toStdString();
    // With the history kept in memory there is no file to protect.
    EXPECT_EQ(HistoryExporter::export_(m_archive, Format::csv, QTimeZone::utc(), historyFile(), std::nullopt,
                                       utc("2026-08-17T12:00:00Z")),
              Result<void>());
}

} // namespace
} // namespace stillwick
