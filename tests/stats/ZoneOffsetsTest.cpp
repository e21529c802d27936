/*
 * Checks ZoneOffsets against Qt's own time zone answers and against fixed values. One test sweeps
 * several zones and years in three orders; the others pin a single transition to the millisecond
 * and the treatment of an invalid zone. The order of queries on one object matters, since it
 * remembers a stretch between calls.
 */
#include "stats/ZoneOffsets.h"

#include "StatsTestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

// The remembered stretch between transitions must never leak an offset past a transition, in
// whatever order instants are asked about.
TEST(ZoneOffsetsTest, AgreesWithQtAcrossTransitionsInAnyOrder)
{
    // Africa/Monrovia gave up an offset that was not a whole number of minutes in January 1972,
    // and Pacific/Apia skipped 30 December 2011; both fall in the ranges below.
    const char *zones[] = {"Africa/Cairo",   "America/Santiago", "Australia/Lord_Howe", "Asia/Kathmandu",
                           "Pacific/Apia",   "Europe/London",    "America/St_Johns",    "UTC",
                           "Africa/Monrovia"};
    QList<qint64> instants;
    for (const auto &[from, to] : {std::pair{"1971-06-01T00:00:00Z", "1973-01-01T00:00:00Z"},
                                   std::pair{"2011-01-01T00:00:00Z", "2012-06-01T00:00:00Z"},
                                   std::pair{"2026-01-01T00:00:00Z", "2027-06-01T00:00:00Z"}}) {
        for (qint64 ms = test::utc(from).toMSecsSinceEpoch(); ms < test::utc(to).toMSecsSinceEpoch();
             ms += 3'599'999) // not a whole hour, so instants drift across every minute
            instants.append(ms);
    }
    QList<qint64> shuffled = instants;
    QRandomGenerator random(7);
    // Fisher-Yates from the end: bounded(i + 1) yields 0 to i, so an item may stay where it is.
    // The fixed seed repeats the same order on each run.
    for (qsizetype i = shuffled.size() - 1; i > 0; --i)
        shuffled.swapItemsAt(i, random.bounded(i + 1));
    QList<qint64> backwards(instants.crbegin(), instants.crend());

    for (const char *id : zones) {
        const QTimeZone zone = test::zone(id);
        ASSERT_TRUE(zone.isValid()) << id;
        for (const QList<qint64> *order : {&instants, &backwards, &shuffled}) {
            // A fresh object for each order, so nothing remembered from one pass carries into the
            // next.
            ZoneOffsets offsets(zone);
            int mismatches = 0;
            for (qint64 ms : *order) {
                const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
                const QDateTime there = at.toTimeZone(zone);
                if (offsets.offsetAt(ms) != zone.offsetFromUtc(at) ||
                    ZoneOffsets::dateOfDay(offsets.dayOf(ms)) != there.date())
                    ++mismatches;
            }
            EXPECT_EQ(mismatches, 0) << id;
        }
    }
}

TEST(ZoneOffsetsTest, TransitionInstantsAndTheirNeighbours)
{
    const QTimeZone cairo = test::zone("Africa/Cairo");
    ZoneOffsets offsets(cairo);
    // Cairo goes from UTC+2 to UTC+3 here: a millisecond earlier it is 23:59:59.999 on the 23rd,
    // and at the jump it is already 01:00 on the 24th.
    const qint64 jump = test::utc("2026-04-23T22:00:00Z").toMSecsSinceEpoch();
    EXPECT_EQ(offsets.offsetAt(jump - 1), 7200);
    EXPECT_EQ(offsets.offsetAt(jump), 10800);
    // Asked again once the later stretch has been looked up, so a step back over the transition is
    // covered too.
    EXPECT_EQ(offsets.offsetAt(jump - 1), 7200);
    EXPECT_EQ(ZoneOffsets::dateOfDay(offsets.dayOf(jump - 1)), QDate(2026, 4, 23));
    EXPECT_EQ(ZoneOffsets::dateOfDay(offsets.dayOf(jump)), QDate(2026, 4, 24));
}

TEST(ZoneOffsetsTest, AnInvalidZoneCountsAsUtc)
{
    ZoneOffsets offsets{QTimeZone()};
    const qint64 ms = test::utc("2026-08-17T23:30:00Z").toMSecsSinceEpoch();
    EXPECT_EQ(offsets.offsetAt(ms), 0);
    EXPECT_EQ(ZoneOffsets::dateOfDay(offsets.dayOf(ms)), QDate(2026, 8, 17));
    // One millisecond before the epoch: the day must be rounded down, as rounding towards zero
    // would give 1 January 1970.
    EXPECT_EQ(ZoneOffsets::dateOfDay(offsets.dayOf(-1)), QDate(1969, 12, 31));
}

} // namespace
} // namespace stillwick
