/*
 * Converts the history format's dates, UUIDs and numbers between text and values. The parsers
 * accept one exact layout each and return nothing for other text; the formatters write fixed-width
 * text into the caller's buffer and add no terminator. Dates pass through a count of days since
 * 1970, and an optional HistoryDayCache remembers the last day as both text and number, so parsing
 * and formatting can share it. The cache is changed without locking, so threads working at once
 * need one each.
 */
#include "HistoryScalars.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace stillwick {
namespace {

constexpr qint64 secondsPerDay = 86400;

// The value of `count` decimal digits, or -1 when one is not a digit.
int digits(const char *p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // Callers rely on -1 failing their range checks, so a bad character needs no separate test
        // there. All `count` characters must be readable.
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. 2000-02-29 becomes year 1999, day 365 of that year, and ends as day 11016.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down. January of year
    // 0000 is year -1 here and must land in era -1, not 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // (153 * m + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years; 719468 is the distance from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + doe - 719468;
}

struct CivilDate {
    qint64 year, month, day;
};

CivilDate civilFromDays(qint64 days)
{
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too far.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    // Months 0 to 9 are March to December; 10 and 11 are January and February, which get back the
    // year taken from them.
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds down for a positive `b`, where plain division rounds toward zero: second -1 belongs
    // to day -1, not day 0.
    return a / b - (a % b < 0 ? 1 : 0);
}

// Days since 1970 of "YYYY-MM-DDT".
std::optional<qint64> parseDay(const char *s)
{
    // Reads 11 characters unchecked, so the caller must have tested the length.
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T')
        return std::nullopt;
    const int year = digits(s, 4), month = digits(s + 5, 2), day = digits(s + 8, 2);
    // Also catches the -1 from digits(). Year 0000 passes here; the final range check on seconds
    // decides about it.
    if (year < 0 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    return daysFromCivil(year, month, day);
}

void two(char *p, qint64 v)
{
    // `v` must be 0 to 99, or the result is not two digits.
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

// Hex digit values, -1 for anything else.
constexpr std::array<qint8, 256> hexDigits = [] {
    std::array<qint8, 256> table{};
    // Zero is a valid digit value, so the entries must start at -1 for other characters to be told
    // apart.
    for (auto &entry : table)
        entry = -1;
    for (int i = 0; i < 10; ++i)
        table['0' + i] = qint8(i);
    for (int i = 0; i < 6; ++i) {
        table['a' + i] = qint8(10 + i);
        table['A' + i] = qint8(10 + i);
    }
    return table;
}();

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<qint64> parseHistorySeconds(std::string_view text, HistoryDayCache *cache)
{
    const char *s = text.data();
    const size_t length = text.size();
    // Either "YYYY-MM-DDTHH:MM:SSZ" or the same with an offset such as "+02:00" in place of the
    // "Z". Fractions of a second are refused. The fixed indexes below depend on this test coming
    // first.
    if (length != 20 && length != 25)
        return std::nullopt;
    if (s[13] != ':' || s[16] != ':')
        return std::nullopt;
    qint64 days;
    // A match means the same day text was already validated, so the calendar work is skipped.
    if (cache && cache->valid && std::memcmp(s, cache->text, sizeof cache->text) == 0) {
        days = cache->days;
    } else {
        const auto day = parseDay(s);
        if (!day)
            return std::nullopt;
        days = *day;
        if (cache) {
            // Stored before the time of day is checked; the entry describes the day alone and
            // stays right even if the rest is refused.
            std::memcpy(cache->text, s, sizeof cache->text);
            cache->days = days;
            cache->valid = true;
        }
    }
    const int hour = digits(s + 11, 2), minute = digits(s + 14, 2), second = digits(s + 17, 2);
    // A leap second written as 60 is refused.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    qint64 offset = 0;
    if (length == 20) {
        if (s[19] != 'Z')
            return std::nullopt;
    } else {
        const int oh = digits(s + 20, 2), om = digits(s + 23, 2);
        if ((s[19] != '+' && s[19] != '-') || s[22] != ':' || oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        // Local time is ahead of UTC for "+", so the offset is subtracted below:
        // 2024-01-01T00:30:00+02:00 becomes 2023-12-31T22:30:00Z.
        offset = (oh * 3600 + om * 60) * (s[19] == '-' ? -1 : 1);
    }
    const qint64 seconds = days * secondsPerDay + hour * 3600 + minute * 60 + second - offset;
    // An offset can carry a date of year 0000 or 9999 past the years the writer can write.
    if (seconds < firstHistorySecond || seconds > lastHistorySecond)
        return std::nullopt;
    return seconds;
}

std::optional<QDateTime> parseHistoryDate(std::string_view text, HistoryDayCache *cache)
{
    const auto seconds = parseHistorySeconds(text, cache);
    if (!seconds)
        return std::nullopt;
    // The result is in UTC; the offset the text was written with is not kept.
    return QDateTime::fromMSecsSinceEpoch(*seconds * 1000, Qt::UTC);
}

qint64 wholeSecondsOf(const QDateTime &instant)
{
    // Rounds down before 1970 as well: -500 ms gives second -1, where truncation would give 0.
    return floorDiv(instant.toMSecsSinceEpoch(), 1000);
}

bool formatHistorySeconds(qint64 seconds, char *out, HistoryDayCache *cache)
{
    // Comes before anything is written, so `out` is untouched on failure. On success it receives
    // 20 characters.
    if (seconds < firstHistorySecond || seconds > lastHistorySecond)
        return false;
    const qint64 days = floorDiv(seconds, secondsPerDay);
    // Between 0 and 86399 because the day was rounded down. Second -1 gives day -1 and 86399,
    // written as 1969-12-31T23:59:59Z.
    const qint64 secondOfDay = seconds - days * secondsPerDay;
    HistoryDayCache local;
    HistoryDayCache &day = cache ? *cache : local;
    // Looks the day up by number, while parsing looks it up by text. Both fill the two fields
    // together, so an entry made by either serves the other.
    if (!day.valid || day.days != days) {
        const CivilDate date = civilFromDays(days);
        two(day.text, date.year / 100);
        two(day.text + 2, date.year % 100);
        day.text[4] = '-';
        two(day.text + 5, date.month);
        day.text[7] = '-';
        two(day.text + 8, date.day);
        day.text[10] = 'T';
        day.days = days;
        day.valid = true;
    }
    std::memcpy(out, day.text, sizeof day.text);
    two(out + 11, secondOfDay / 3600);
    out[13] = ':';
    two(out + 14, secondOfDay / 60 % 60);
    out[16] = ':';
    two(out + 17, secondOfDay % 60);
    out[19] = 'Z';
    return true;
}

std::optional<QUuid> parseHistoryUuid(std::string_view text)
{
    const char *s = text.data();
    // The length is tested first, which keeps the index reads within the text.
    if (text.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return std::nullopt;
    // Where each byte's first digit stands, stepping over the four hyphens.
    static constexpr int offsets[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    uchar bytes[16];
    int invalid = 0;
    for (int i = 0; i < 16; ++i) {
        // The uchar cast keeps bytes from 0x80 up from becoming negative indexes.
        const int hi = hexDigits[uchar(s[offsets[i]])], lo = hexDigits[uchar(s[offsets[i] + 1])];
        // -1 has its sign bit set and OR never clears it, so one test after the loop covers all 32
        // digits.
        invalid |= hi | lo; // negative when either is not a digit
        bytes[i] = uchar(hi << 4 | lo);
    }
    if (invalid < 0)
        return std::nullopt;
    return QUuid(uint(bytes[0]) << 24 | uint(bytes[1]) << 16 | uint(bytes[2]) << 8 | bytes[3],
                 ushort(bytes[4] << 8 | bytes[5]), ushort(bytes[6] << 8 | bytes[7]), bytes[8], bytes[9],
                 bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

void formatHistoryUuid(const QUuid &id, char *out)
{
    // Two upper-case hex digits per byte, looked up rather than computed.
    static constexpr auto pairs = [] {
        std::array<char, 512> table{};
        constexpr char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            table[size_t(2 * i)] = hex[i >> 4];
            table[size_t(2 * i + 1)] = hex[i & 0xF];
        }
        return table;
    }();
    // Most significant byte first within each field, the order parseHistoryUuid() reads, so a UUID
    // survives the round trip. `out` needs room for 36 characters.
    const uchar bytes[16] = {
        uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
        uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
        id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
        id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7]};
    char *p = out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        std::memcpy(p, &pairs[size_t(2 * bytes[i])], 2);
        p += 2;
    }
}

std::optional<HistoryNumber> parseHistoryNumber(std::string_view text)
{
    // JSON's grammar exactly: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const char *const begin = text.data(), *const end = begin + text.size();
    // The grammar is walked by hand because std::from_chars also takes text JSON forbids, such as
    // "01" or "inf".
    const char *p = begin;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const char *const digitsBegin = p;
    if (p == end || !isDigit(*p))
        return std::nullopt;
    // A leading zero ends the integer part, so in "01" the 1 is left over and the end-of-text test
    // refuses it.
    if (*p == '0')
        ++p;
    else
        while (p != end && isDigit(*p))
            ++p;
    const char *const integerEnd = p;
    const char *fractionBegin = p, *fractionEnd = p;
    if (p != end && *p == '.') {
        fractionBegin = ++p;
        while (p != end && isDigit(*p))
            ++p;
        fractionEnd = p;
        if (fractionBegin == fractionEnd)
            return std::nullopt;
    }
    qint64 exponent = 0;
    const bool hasExponent = p != end && (*p == 'e' || *p == 'E');
    if (hasExponent) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return std::nullopt;
        for (; p != end && isDigit(*p); ++p)
            exponent = std::min<qint64>(exponent * 10 + (*p - '0'), qint64(1) << 40);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != end)
        return std::nullopt;

    HistoryNumber number;
    // Only text without fraction or exponent gets an exact integer: "5" does, "5.0" does not. One
    // beyond qint64 is still read as a double below.
    if (fractionBegin == fractionEnd && !hasExponent) {
        qint64 integer = 0;
        if (std::from_chars(begin, end, integer).ec == std::errc())
            number.integer = integer;
    }
    const auto parsed = std::from_chars(begin, end, number.value);
    // This error does not say whether the number was too large or too small, so the text has to
    // tell.
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large would be infinite, which the
        // writer refuses, so it is refused here.
        qint64 magnitude = exponent; // the power of ten of the first digit that is not 0
        const char *first = digitsBegin;
        while (first != integerEnd && *first == '0')
            ++first;
        if (first != integerEnd) {
            // For "123e-400" this is -400 + 3 - 1 = -398.
            magnitude += integerEnd - first - 1;
        } else {
            const char *f = fractionBegin;
            while (f != fractionEnd && *f == '0')
                ++f;
            // For "0.001e-400", two zeros are skipped, giving -400 - 3 = -403.
            magnitude -= f - fractionBegin + 1;
        }
        // The sign is enough: a number out of range for a double is either enormous or minute,
        // never near 1. "1e400" gives 400 and is refused.
        if (magnitude >= 0)
            return std::nullopt;
        number.value = negative ? -0.0 : 0.0;
    } else if (parsed.ec != std::errc() || !std::isfinite(number.value)) {
        return std::nullopt;
    }
    return number;
}

} // namespace stillwick
