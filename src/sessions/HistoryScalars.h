#pragma once

#include <QDateTime>
#include <QUuid>
#include <QtGlobal>
#include <optional>
#include <string_view>

namespace stillwick {

// The scalar texts of the history format, read and written without Qt's general converters
// (a history holds hundreds of thousands of them).

// Instants the format can hold: whole seconds of the years 0000 to 9999, in UTC. The reader
// refuses what the writer could not write back, so a history that loads can always be saved.
inline constexpr qint64 firstHistorySecond = -62167219200; // 0000-01-01T00:00:00Z
inline constexpr qint64 lastHistorySecond = 253402300799;  // 9999-12-31T23:59:59Z

// The dates of one history cluster on few days: a reader or writer keeps the last day it
// worked out here and skips the calendar arithmetic while the day stays the same.
struct HistoryDayCache {
    qint64 days = 0;    // since 1970-01-01
    char text[11] = {}; // "YYYY-MM-DDT"
    bool valid = false;
};

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ" or "YYYY-MM-DDTHH:MM:SS+HH:MM" (or "-HH:MM");
// nothing for any other shape (a fraction of a second included), a day or time that does not
// exist, or an instant outside the years the format holds.
std::optional<qint64> parseHistorySeconds(std::string_view text, HistoryDayCache *cache = nullptr);
std::optional<QDateTime> parseHistoryDate(std::string_view text, HistoryDayCache *cache = nullptr);

// The instant's whole second (the fraction dropped, also before 1970).
qint64 wholeSecondsOf(const QDateTime &instant);
// Writes the 20 characters "YYYY-MM-DDTHH:MM:SSZ"; false (and nothing written) outside the
// years the format holds.
bool formatHistorySeconds(qint64 seconds, char *out, HistoryDayCache *cache = nullptr);

// Exactly the 36-character hyphenated form, in either letter case.
std::optional<QUuid> parseHistoryUuid(std::string_view text);
// Writes the 36 upper-case characters.
void formatHistoryUuid(const QUuid &id, char *out);

// A JSON number's text as the history keeps it. Nothing for a value too large for a double
// (which the writer could not write back); a value too small for one reads as zero.
struct HistoryNumber {
    double value = 0;
    std::optional<qint64> integer; // the text is an integer within 64 bits
};
std::optional<HistoryNumber> parseHistoryNumber(std::string_view text);

} // namespace stillwick
