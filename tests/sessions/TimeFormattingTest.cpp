/*
 * Pins the texts made from a number of seconds, as a compact length or a countdown, and from an
 * instant, as a day and clock time. Tables of inputs and expected texts cover the rounding steps,
 * negative values and counts too large for 64 bits.
 */
#include "sessions/TimeFormatting.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace stillwick;

TEST(TimeFormatting, Compact)
{
    // Below a minute the nearest second is shown, and 59.5 already rounds up to 1m. From there
    // whole minutes are cut off, not rounded: 119 is still 1m. Hours never turn into days: 96000
    // is 26 hours (93600) and 2400 seconds, so 40m. Negative values stay in seconds.
    const std::pair<double, const char *> cases[] = {
        {0, "0s"},       {-5, "-5s"},     {44.5, "45s"},    {59.4, "59s"},      {59.5, "1m"},
        {119, "1m"},     {1500, "25m"},   {3599, "59m"},    {3600, "1h"},       {3659, "1h"},
        {3660, "1h 1m"}, {3900, "1h 5m"}, {7199, "1h 59m"}, {96000, "26h 40m"}, {-0.5, "-1s"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(TimeFormatting::compact(seconds), QLatin1String(text)) << seconds;
}

// The largest whole numbers of seconds a double holds keep their exact hours and minutes; past
// 64 bits the text stops at the largest 64-bit count.
TEST(TimeFormatting, ValuesNearTheLargestWholeNumberOfSeconds)
{
    // Doubles of this size lie 1024 apart, so this is 1023 seconds below the largest 64-bit count.
    // That is why the texts end in 13:04 here and in 30:07 at the limit.
    const double largest = 9223372036854774784.0; // the largest double below 2^63
    const std::tuple<double, const char *, const char *> cases[] = {
        {largest, "2562047788015215h 13m", "2562047788015215:13:04"},
        {9.2e18, "2555555555555555h 33m", "2555555555555555:33:20"},
        {9223372036854775808.0, "2562047788015215h 30m", "2562047788015215:30:07"},
        {1e300, "2562047788015215h 30m", "2562047788015215:30:07"},
        {-largest, "-9223372036854774784s", "00:00"},
    };
    for (const auto &[seconds, compact, countdown] : cases) {
        EXPECT_EQ(TimeFormatting::compact(seconds), QLatin1String(compact)) << seconds;
        EXPECT_EQ(TimeFormatting::countdown(seconds), QLatin1String(countdown)) << seconds;
    }
}

TEST(TimeFormatting, Countdown)
{
    const std::pair<double, const char *> cases[] = {
        {0, "00:00"},    {0.5, "00:01"},    {7, "00:07"},      {59.5, "01:00"},     {1499.6, "25:00"},
        {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {90000, "25:00:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(TimeFormatting::countdown(seconds), QLatin1String(text)) << seconds;
}

TEST(TimeFormatting, DayAndClockInTheGivenZoneAndLocale)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end.
    // The checks are EXPECTs, which let a failing run reach that last line.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QDateTime instant(QDate(2026, 8, 1), QTime(10, 5), Qt::UTC);
    EXPECT_EQ(TimeFormatting::dayAndClock(instant, QTimeZone(QByteArrayLiteral("UTC"))),
              QStringLiteral("1 Aug, 10:05"));
    EXPECT_EQ(TimeFormatting::dayAndClock(instant, QTimeZone(2 * 3600)), QStringLiteral("1 Aug, 12:05"));
    // This zone is 14 hours ahead of UTC, so 10:05 becomes 00:05 and the day moves on as well.
    EXPECT_EQ(TimeFormatting::dayAndClock(instant, QTimeZone(QByteArrayLiteral("Pacific/Kiritimati"))),
              QStringLiteral("2 Aug, 00:05"));
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(TimeFormatting::dayAndClock(instant.addMonths(2), QTimeZone(QByteArrayLiteral("UTC"))),
              QStringLiteral("1 Okt., 10:05"));
    QLocale::setDefault(before);
}
