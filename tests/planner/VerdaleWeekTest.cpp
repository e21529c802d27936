/*
 * Checks the planner's week arithmetic against a table of worked instants, then across zones and a
 * clock change. An instant is first turned into a local date in the given zone. Weeks run from
 * Saturday to Friday, and the week's start, id, day index and date string all follow from that
 * local date.
 */
#include "planner/VerdaleWeek.h"

#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// One instant in one zone with the answers expected for it. The day index counts from 0 for
// Saturday to 6 for Friday.
struct WeekCase {
    const char *instant;
    const char *zone;
    const char *weekStart;
    const char *weekID;
    int dayIndex;
    const char *dayID;
    const char *date;
};

// The year in an id is that of the week's Saturday, but the number does not restart with it. It
// counts on from 2026-01-03 as W01: 2028-01-01 is 728 days or 104 weeks later, hence W105. Weeks
// before that date stay at W01, as the two 2025 rows show.
const WeekCase weekCases[] = {
    {"2026-01-03T00:00:00Z", "UTC", "2026-01-03", "2026-W01", 0, "sat", "2026-01-03"},
    {"2026-01-09T23:59:59Z", "UTC", "2026-01-03", "2026-W01", 6, "fri", "2026-01-09"},
    {"2026-01-10T00:00:00Z", "UTC", "2026-01-10", "2026-W02", 0, "sat", "2026-01-10"},
    {"2026-01-09T23:30:00Z", "Europe/Berlin", "2026-01-10", "2026-W02", 0, "sat", "2026-01-10"},
    {"2026-01-10T05:00:00Z", "America/Los_Angeles", "2026-01-03", "2026-W01", 6, "fri", "2026-01-09"},
    {"2026-01-10T09:00:00Z", "Asia/Tokyo", "2026-01-10", "2026-W02", 0, "sat", "2026-01-10"},
    {"2026-01-02T12:00:00Z", "UTC", "2025-12-27", "2025-W01", 6, "fri", "2026-01-02"},
    {"2025-06-18T12:00:00Z", "UTC", "2025-06-14", "2025-W01", 4, "wed", "2025-06-18"},
    {"2026-08-21T23:00:00Z", "UTC", "2026-08-15", "2026-W33", 6, "fri", "2026-08-21"},
    {"2026-08-21T23:00:00Z", "Pacific/Auckland", "2026-08-22", "2026-W34", 0, "sat", "2026-08-22"},
    {"2026-03-28T23:30:00Z", "Pacific/Auckland", "2026-03-28", "2026-W13", 1, "sun", "2026-03-29"},
    {"2027-01-01T12:00:00Z", "UTC", "2026-12-26", "2026-W52", 6, "fri", "2027-01-01"},
    {"2027-01-02T12:00:00Z", "UTC", "2027-01-02", "2027-W53", 0, "sat", "2027-01-02"},
    {"2028-01-01T12:00:00Z", "UTC", "2028-01-01", "2028-W105", 0, "sat", "2028-01-01"},
};

} // namespace

TEST(VerdaleWeek, WorkedExamples)
{
    for (const WeekCase &c : weekCases) {
        SCOPED_TRACE(std::string(c.instant) + " " + c.zone);
        const QDateTime instant = QDateTime::fromString(QString::fromLatin1(c.instant), Qt::ISODate);
        ASSERT_TRUE(instant.isValid());
        const QTimeZone zone(QByteArray(c.zone));
        ASSERT_TRUE(zone.isValid());
        const QDateTime start = VerdaleWeek::weekStart(instant, zone);
        // The week's start is the local Saturday's date written as midnight UTC, not the instant
        // of local midnight. For Auckland 2026-08-22 that is 00:00 UTC on the 22nd, though the day
        // began there at 12:00 UTC on the 21st.
        EXPECT_EQ(start.toUTC(), QDateTime(QDate::fromString(QString::fromLatin1(c.weekStart), Qt::ISODate),
                                           QTime(0, 0), Qt::UTC));
        EXPECT_EQ(VerdaleWeek::weekID(instant, zone), QString::fromLatin1(c.weekID));
        EXPECT_EQ(VerdaleWeek::dayIndex(instant, zone), c.dayIndex);
        // value() gives an empty string for an index out of range, so a wrong index fails the
        // check instead of crashing.
        EXPECT_EQ(VerdaleWeek::dayIDs().value(VerdaleWeek::dayIndex(instant, zone)),
                  QString::fromLatin1(c.dayID));
        EXPECT_EQ(VerdaleWeek::dateString(instant, zone), QString::fromLatin1(c.date));
    }
}

TEST(VerdaleWeek, TheWeekTurnsAtLocalMidnightSoOneInstantSitsInTwoWeeks)
{
    // Friday 22:00 in Honolulu is already Saturday in Auckland.
    const QDateTime instant = QDateTime::fromString(QStringLiteral("2026-08-22T08:00:00Z"), Qt::ISODate);
    EXPECT_EQ(VerdaleWeek::weekID(instant, QTimeZone("Pacific/Honolulu")), QStringLiteral("2026-W33"));
    EXPECT_EQ(VerdaleWeek::weekID(instant, QTimeZone("Pacific/Auckland")), QStringLiteral("2026-W34"));
}

TEST(VerdaleWeek, DayIndexesStayInRangeThroughAWholeWeekAndADaylightSavingChange)
{
    const QTimeZone berlin("Europe/Berlin");
    QDateTime instant = QDateTime::fromString(QStringLiteral("2026-03-27T10:00:00Z"), Qt::ISODate);
    // 192 hourly steps from a Friday pass two Saturday midnights and Berlin's change to summer
    // time on 29 March, the places where a day difference could slip to -1 or 7.
    for (int hour = 0; hour < 24 * 8; ++hour, instant = instant.addSecs(3600)) {
        const int index = VerdaleWeek::dayIndex(instant, berlin);
        ASSERT_GE(index, 0);
        ASSERT_LE(index, 6);
    }
}
