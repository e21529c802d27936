#pragma once

#include "platform/Result.h"
#include "sessions/SessionArchive.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <array>
#include <optional>

namespace stillwick {

// Saves the whole history where the user chose: as JSON, byte for byte the history file's
// form, or as CSV, one row per session for spreadsheets. The views ask for the destination
// (suggesting suggestedFileName()) and show the outcome.
class HistoryExporter {
public:
    enum class Format { json, csv };
    static constexpr std::array<Format, 2> allFormats = {Format::json, Format::csv};

    // "json" or "csv", also the file-name extension.
    static QString rawValue(Format format);
    static std::optional<Format> formatFromRawValue(const QString &raw);
    // "stillwick-history.json" or "stillwick-history.csv".
    static QString suggestedFileName(Format format);

    // Writes the archive to `destination`, replacing it whole or not at all. `timeZone` and
    // `exportedAt` serve the CSV only. `historyFile` is the live history file (none while the
    // history is kept in memory): a destination that is that file, by any path, is refused,
    // since the next start would read the export as the history. The error's message is for
    // the user.
    static Result<void> export_(const SessionArchive &archive, Format format, const QTimeZone &timeZone,
                                const QString &destination, const std::optional<QString> &historyFile,
                                const QDateTime &exportedAt);

    // The CSV text: a header, then one line per session of any status, oldest start first.
    // Instants are written in `timeZone`; an unfinished session's pauses count up to
    // `exportedAt`. Never fails.
    static QString csv(const SessionArchive &archive, const QTimeZone &timeZone, const QDateTime &exportedAt);

    static const QString csvHeader;
};

} // namespace stillwick
