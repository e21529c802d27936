#include "HistoryExporter.h"

#include "ZoneOffsets.h"
#include "platform/AtomicFile.h"
#include "sessions/JSONSessionStore.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace stillwick {
namespace {

const QString refusedHistoryFileText = QStringLiteral(
    "This is Stillwick's own history file; saving the export over it would replace your history. "
    "Choose another name or folder.");
const QString cannotEncodeText = QStringLiteral("The history could not be written as JSON: %1");

// ---- where a write lands

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// The file `path` names, following symbolic links of its final name; links among its folders
// are caught by comparing folder identities.
QFileInfo landingOf(const QString &path)
{
    QFileInfo info(path);
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    return info;
}

// Whether writing `destination` would replace `historyFile`, by whatever path it is reached:
// symbolic links, "..", another mount of the same folder, or a hard link.
bool replacesHistoryFile(const QString &destination, const QString &historyFile)
{
    const QFileInfo target = landingOf(destination);
    const QFileInfo history = landingOf(historyFile);
    if (target.fileName() == history.fileName()) {
        if (target.absolutePath() == history.absolutePath())
            return true;
        const auto targetFolder = identityOf(target.absolutePath());
        if (targetFolder && targetFolder == identityOf(history.absolutePath()))
            return true;
    }
    const auto targetFile = identityOf(target.absoluteFilePath());
    return targetFile && targetFile == identityOf(history.absoluteFilePath());
}

// ---- CSV fields, written straight as UTF-8

void appendDigits(std::string &out, qint64 value, int width)
{
    char buffer[24];
    int length = 0;
    do {
        buffer[length++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || length < width);
    while (length > 0)
        out.push_back(buffer[--length]);
}

void appendNumber(std::string &out, qint64 value)
{
    if (value < 0) {
        out.push_back('-');
        // The most negative value has no positive counterpart; its digits come from the text.
        if (value == std::numeric_limits<qint64>::min()) {
            out += "9223372036854775808";
            return;
        }
        value = -value;
    }
    appendDigits(out, value, 1);
}

void appendUuid(std::string &out, const QUuid &id)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toRfc4122();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        const auto byte = uchar(bytes[i]);
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xF]);
    }
}

void appendText(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out.append(utf8.constData(), size_t(utf8.size()));
}

// ISO 8601 in the zone, whole seconds: "2026-08-17T12:00:00+03:00", or "...Z" at offset zero.
// Seconds of an offset (only old local mean times have them) are written too, so the text
// still names the exact instant.
void appendInstant(std::string &out, const QDateTime &instant, ZoneOffsets &zone)
{
    if (!instant.isValid())
        return;
    const qint64 msecs = instant.toMSecsSinceEpoch();
    const int offset = zone.offsetAt(msecs);
    const qint64 local = floorDiv(msecs, 1000) + offset;
    const qint64 days = floorDiv(local, 86400);
    const qint64 secondOfDay = local - days * 86400;
    int year = 0;
    int month = 0;
    int day = 0;
    ZoneOffsets::dateOfDay(days).getDate(&year, &month, &day);
    if (year >= 0 && year <= 9999)
        appendDigits(out, year, 4);
    else
        appendNumber(out, year);
    out.push_back('-');
    appendDigits(out, month, 2);
    out.push_back('-');
    appendDigits(out, day, 2);
    out.push_back('T');
    appendDigits(out, secondOfDay / 3600, 2);
    out.push_back(':');
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out.push_back(':');
    appendDigits(out, secondOfDay % 60, 2);
    if (offset == 0) {
        out.push_back('Z');
        return;
    }
    const int magnitude = std::abs(offset);
    out.push_back(offset < 0 ? '-' : '+');
    appendDigits(out, magnitude / 3600, 2);
    out.push_back(':');
    appendDigits(out, magnitude / 60 % 60, 2);
    if (magnitude % 60 != 0) {
        out.push_back(':');
        appendDigits(out, magnitude % 60, 2);
    }
}

// Seconds with the fraction dropped (toward zero). Beyond the 64-bit range the whole number
// is still written out in full; a value that is not a number gives an empty field.
void appendWholeSeconds(std::string &out, double seconds)
{
    if (std::abs(seconds) < 9.2e18) {
        appendNumber(out, qint64(seconds));
    } else if (std::isfinite(seconds)) {
        appendText(out, QString::number(std::trunc(seconds), 'f', 0));
    }
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// A field that holds a comma, a double quote or a line break is quoted, inner quotes doubled.
// A carriage return counts as a line break: spreadsheet programs end the row at it.
//
// Names of applications and websites come from outside. A cell that begins with "=", "+",
// "-", "@", a tab or a carriage return is read as a formula by spreadsheet programs (CSV
// injection), so such a field gets a leading apostrophe, which they show as text, inside
// quotes. Only fields from outside are treated so: our own numbers stay numbers.
void appendField(std::string &out, const QByteArray &field, bool fromOutside)
{
    const bool quote = std::any_of(field.cbegin(), field.cend(),
                                   [](char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; });
    bool neutralise = false;
    if (fromOutside && !field.isEmpty()) {
        const char first = field.front();
        neutralise =
            first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
    }
    if (!quote && !neutralise) {
        out.append(field.constData(), size_t(field.size()));
        return;
    }
    out.push_back('"');
    if (neutralise)
        out.push_back('\'');
    for (char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// The distinct application names of a session's distractions in first-seen order; names that
// are canonically equivalent are one name.
QByteArray distractionApps(const Session &session)
{
    if (session.distractions.isEmpty())
        return {};
    if (session.distractions.size() == 1)
        return session.distractions.constFirst().appName.toUtf8();
    QStringList names;
    QStringList seen;
    for (const DistractionEvent &event : session.distractions) {
        const QString key =
            isAscii(event.appName) ? event.appName : event.appName.normalized(QString::NormalizationForm_C);
        if (!seen.contains(key)) {
            seen.append(key);
            names.append(event.appName);
        }
    }
    return names.join(QStringLiteral("; ")).toUtf8();
}

// The CSV file's bytes (UTF-8, no byte-order mark).
QByteArray csvBytes(const SessionArchive &archive, const QTimeZone &timeZone, const QDateTime &exportedAt)
{
    ZoneOffsets zone(timeZone);

    struct Row {
        qint64 start;
        const Session *session;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(archive.sessions.size()));
    for (const Session &session : archive.sessions)
        rows.push_back(Row{session.startedAt.toMSecsSinceEpoch(), &session});
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.start < b.start; });

    std::string out;
    out.reserve(200 + rows.size() * 160);
    appendText(out, HistoryExporter::csvHeader);
    out.push_back('\n');
    for (const Row &row : rows) {
        const Session &session = *row.session;
        appendUuid(out, session.id);
        out.push_back(',');
        appendText(out, toString(session.type));
        out.push_back(',');
        appendText(out, toString(session.status));
        out.push_back(',');
        appendInstant(out, session.startedAt, zone);
        out.push_back(',');
        if (session.endedAt)
            appendInstant(out, *session.endedAt, zone);
        out.push_back(',');
        appendWholeSeconds(out, session.plannedDuration);
        out.push_back(',');
        appendWholeSeconds(out, session.focusedDuration);
        out.push_back(',');
        appendWholeSeconds(out, session.pausedDuration(session.endedAt.value_or(exportedAt)));
        out += session.wasInterrupted ? ",true," : ",false,";
        appendNumber(out, session.distractions.size());
        out.push_back(',');
        appendField(out, distractionApps(session), true);
        out.push_back('\n');
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace

const QString HistoryExporter::csvHeader = QStringLiteral(
    "id,type,status,started_at,ended_at,planned_seconds,focused_seconds,paused_seconds,interrupted,"
    "distraction_count,distraction_apps");

QString HistoryExporter::rawValue(Format format)
{
    return format == Format::json ? QStringLiteral("json") : QStringLiteral("csv");
}

std::optional<HistoryExporter::Format> HistoryExporter::formatFromRawValue(const QString &raw)
{
    for (Format format : allFormats) {
        if (rawValue(format) == raw)
            return format;
    }
    return std::nullopt;
}

QString HistoryExporter::suggestedFileName(Format format)
{
    return QStringLiteral("stillwick-history.") + rawValue(format);
}

QString HistoryExporter::csv(const SessionArchive &archive, const QTimeZone &timeZone,
                             const QDateTime &exportedAt)
{
    return QString::fromUtf8(csvBytes(archive, timeZone, exportedAt));
}

Result<void> HistoryExporter::export_(const SessionArchive &archive, Format format, const QTimeZone &timeZone,
                                      const QString &destination, const std::optional<QString> &historyFile,
                                      const QDateTime &exportedAt)
{
    if (historyFile && replacesHistoryFile(destination, *historyFile))
        return Error{refusedHistoryFileText};

    if (format == Format::json) {
        QString error;
        // The history file's own encoder, so the export is byte for byte that file's form.
        const auto pieces = JSONSessionStore::makeEncoder().encodePieces(archive, &error);
        if (!pieces)
            return Error{cannotEncodeText.arg(error)};
        return writeFileAtomically(destination, *pieces);
    }
    return writeFileAtomically(destination, csvBytes(archive, timeZone, exportedAt));
}

} // namespace stillwick
