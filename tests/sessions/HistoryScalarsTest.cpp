/*
 * Checks how history dates, UUIDs and numbers are turned from text into values and back, down to
 * the exact form each may take. The tests run tables of literal cases in which an empty optional
 * means the text has to be refused, and dates and UUIDs are also written and read back. Both date
 * tests hand one day cache from call to call, so an answer that leaned on an earlier date would
 * differ from the expected one.
 */
#include "sessions/HistoryScalars.h"

#include <QList>
#include <gtest/gtest.h>
#include <limits>

using namespace stillwick;

namespace {

// Expected seconds come from Qt's own ISO parser, so the code under test does not vouch for
// itself. Text that Qt refuses gives nullopt, which in a case table reads as "must be refused", so
// a typo here changes the meaning of a case.
std::optional<qint64> utc(const char *iso)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return t.isValid() ? std::optional(t.toSecsSinceEpoch()) : std::nullopt;
}

} // namespace

TEST(HistoryScalars, DatesReadOnlyInTheFormatsShapesAndYears)
{
    struct Case {
        const char *text;
        std::optional<qint64> seconds;
    };
    // An offset is subtracted to reach UTC: 12:05+02:00 is 10:05Z, and 00:30-01:30 is 02:00Z. The
    // range is checked on the resulting instant, not on the year as written: 00:30-01:00 on the
    // first day is 01:30Z, 5400 seconds in, while 00:30+01:00 falls in the year before and is
    // refused.
    const QList<Case> cases = {
        {"2026-08-01T10:05:00Z", utc("2026-08-01T10:05:00Z")},
        {"2026-08-01T12:05:00+02:00", utc("2026-08-01T10:05:00Z")},
        {"2026-08-01T00:30:00-01:30", utc("2026-08-01T02:00:00Z")},
        {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T00:00:00Z", utc("2024-02-29T00:00:00Z")},
        {"2000-02-29T00:00:00Z", utc("2000-02-29T00:00:00Z")},
        {"1900-02-29T00:00:00Z", std::nullopt},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-04-31T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-00-10T00:00:00Z", std::nullopt},
        {"2026-01-00T00:00:00Z", std::nullopt},
        {"2026-08-01T24:00:00Z", std::nullopt},
        {"2026-08-01T23:60:00Z", std::nullopt},
        {"2026-08-01T23:59:60Z", std::nullopt},
        {"2026-08-01T10:05:00.250Z", std::nullopt},
        {"2026-08-01 10:05:00Z", std::nullopt},
        {"2026-08-01T10:05:00z", std::nullopt},
        {"2026-08-01T10:05:00", std::nullopt},
        {"2026-08-01T10:05:00+24:00", std::nullopt},
        {"2026-08-01T10:05:00+02:60", std::nullopt},
        {"2026-08-01T10:05:00+0200", std::nullopt},
        {"2026-08-01T10:05:00 02:00", std::nullopt},
        {"2026-8-01T10:05:00Z", std::nullopt},
        {"-026-08-01T10:05:00Z", std::nullopt},
        {"", std::nullopt},
        // The years the writer can write, also when an offset carries the instant across.
        {"0000-01-01T00:00:00Z", firstHistorySecond},
        {"9999-12-31T23:59:59Z", lastHistorySecond},
        {"0000-01-01T00:30:00-01:00", firstHistorySecond + 5400},
        {"9999-12-31T23:30:00+01:00", lastHistorySecond - 5399},
        {"0000-01-01T00:30:00+01:00", std::nullopt},
        {"9999-12-31T23:30:00-01:00", std::nullopt},
    };
    HistoryDayCache cache;
    // The second pass starts with the cache still holding what the first pass ended on, years away
    // from the first case.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case &c : cases) {
            EXPECT_EQ(parseHistorySeconds(c.text), c.seconds) << c.text;
            // A reader keeps the last day's work; the answer never depends on what came before.
            EXPECT_EQ(parseHistorySeconds(c.text, &cache), c.seconds) << c.text << " after another date";
        }
    }
    EXPECT_EQ(parseHistoryDate("2026-08-01T12:05:00+02:00"),
              QDateTime(QDate(2026, 8, 1), QTime(10, 5), Qt::UTC));
}

TEST(HistoryScalars, DatesWriteInWholeUtcSecondsWithinTheYearsTheFormatHolds)
{
    // A null text marks a second the writer has to refuse; the table has one just outside each end
    // of the range.
    struct Case {
        qint64 seconds;
        const char *text; // nothing written
    };
    const QList<Case> cases = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {*utc("2026-08-01T10:05:00Z"), "2026-08-01T10:05:00Z"},
        {firstHistorySecond, "0000-01-01T00:00:00Z"},
        {lastHistorySecond, "9999-12-31T23:59:59Z"},
        {firstHistorySecond - 1, nullptr},
        {lastHistorySecond + 1, nullptr},
    };
    HistoryDayCache cache;
    for (const Case &c : cases) {
        // The text is exactly 20 characters and is compared by length, because the buffer has no
        // room for a terminator.
        char out[20] = {};
        const bool written = formatHistorySeconds(c.seconds, out, &cache);
        EXPECT_EQ(written, c.text != nullptr) << c.seconds;
        if (c.text) {
            EXPECT_EQ(std::string_view(out, 20), c.text) << c.seconds;
        }
    }
    // Every day of the range reads back as the second it was written from.
    for (qint64 s = firstHistorySecond; s <= lastHistorySecond; s += 86400 * 97 + 3917) {
        // The step is 97 days and 3917 seconds (1:05:17), so the date and the time of day both
        // move between samples, about 37,600 of them. The reader gets no cache here and has to
        // work from the text alone.
        char out[20];
        ASSERT_TRUE(formatHistorySeconds(s, out, &cache));
        EXPECT_EQ(parseHistorySeconds(std::string_view(out, 20)), s) << std::string_view(out, 20);
    }
    // The fraction is dropped towards the past, also before 1970.
    const QList<std::pair<qint64, qint64>> whole = {{999, 0}, {1000, 1}, {-1, -1}, {-1000, -1}, {-1001, -2}};
    // One millisecond before 1970 belongs to second -1. Plain integer division would round -1 ms
    // to 0 and -1001 ms to -1, a second too late.
    for (const auto &[ms, seconds] : whole)
        EXPECT_EQ(wholeSecondsOf(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)), seconds) << ms;
}

TEST(HistoryScalars, UuidsReadInTheHyphenatedFormOnlyAndWriteUpperCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    struct Case {
        const char *text;
        bool valid;
    };
    // The refused texts include some of the right length, so counting characters is not enough:
    // one has a hyphen moved by one place, one has a G among the hex digits and one ends in a
    // space.
    const QList<Case> cases = {
        {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", true},
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", true},
        {"0a1B2c3D-4e5F-4a6B-8c7D-9e0F1a2B3c4D", true},
        {"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", false},
        {"0A1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D", false},
        {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4", false},
        {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D0", false},
        {"0A1B2C3D-4E5F-4A6B-8C7D9-E0F1A2B3C4D", false},
        {"0A1B2C3G-4E5F-4A6B-8C7D-9E0F1A2B3C4D", false},
        {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4 ", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHistoryUuid(c.text), c.valid ? std::optional(id) : std::nullopt) << c.text;
    char out[36];
    formatHistoryUuid(id, out);
    EXPECT_EQ(std::string_view(out, 36), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // A fresh UUID takes the round trip too, so the check does not rest on one fixed pattern of
    // digits.
    const QUuid random = QUuid::createUuid();
    formatHistoryUuid(random, out);
    EXPECT_EQ(parseHistoryUuid(std::string_view(out, 36)), random);
}

TEST(HistoryScalars, NumbersReadExactlyAndOnlyWhenTheWriterCouldWriteThemBack)
{
    // The integer is expected just for text without fraction or exponent that fits qint64. "1.0"
    // and "1e2" therefore have a value but no integer.
    struct Case {
        const char *text;
        std::optional<double> value;
        std::optional<qint64> integer = std::nullopt;
    };
    // As doubles, 9223372036854775807 and 9223372036854775808 are the same number, so the integer
    // is what tells them apart. Too small a number reads as zero and keeps its sign, while too
    // large a one is refused. Digits and exponent count together: "0e400" is zero, and
    // "0.000001e-318" is 1e-324, which rounds to zero.
    const QList<Case> cases = {
        {"0", 0.0, 0},
        {"-0", -0.0, 0},
        {"42", 42.0, 42},
        {"9223372036854775807", 9223372036854775807.0, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", -9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", 9223372036854775808.0},
        {"1.0", 1.0},
        {"1e2", 100.0},
        {"0.1", 0.1},
        {"0.30000000000000004", 0.30000000000000004},
        {"290.25", 290.25},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"0e308", 0.0},
        {"0e400", 0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.000001e-318", 0.0},
        {"1.8e308", std::nullopt},
        {"1e309", std::nullopt},
        {"-1e309", std::nullopt},
        {"10000000000000000000000000000000e300", std::nullopt},
        // Not JSON numbers.
        {"", std::nullopt},
        {"-", std::nullopt},
        {"01", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"+1", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1 ", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto number = parseHistoryNumber(c.text);
        // Stops the test on a mismatch, so that the expected value read below exists whenever a
        // number was parsed.
        ASSERT_EQ(number.has_value(), c.value.has_value()) << c.text;
        if (!number)
            continue;
        EXPECT_EQ(number->value, *c.value) << c.text;
        // -0.0 compares equal to 0.0, so the sign needs its own check.
        EXPECT_EQ(std::signbit(number->value), std::signbit(*c.value)) << c.text;
        EXPECT_EQ(number->integer, c.integer) << c.text;
    }
}
