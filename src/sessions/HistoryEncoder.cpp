#include "HistoryEncoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stillwick {
namespace {

constexpr int indentWidth = 2;

// Appends to a raw growing buffer; the history can be tens of megabytes, so this stays a
// plain memcpy writer rather than building a JSON tree first.
class Writer {
public:
    explicit Writer(qsizetype expected) { m_buffer.resize(std::max<qsizetype>(expected, 256)); }

    QByteArray take()
    {
        m_buffer.resize(m_length);
        return std::move(m_buffer);
    }

    void raw(const char *text, size_t length)
    {
        char *out = reserve(length);
        std::memcpy(out, text, length);
        m_length += qsizetype(length);
    }
    template <size_t N> void literal(const char (&text)[N]) { raw(text, N - 1); }
    void byte(char c)
    {
        *reserve(1) = c;
        ++m_length;
    }

    void newline(int depth)
    {
        const size_t spaces = size_t(depth * indentWidth);
        char *out = reserve(spaces + 1);
        out[0] = '\n';
        std::memset(out + 1, ' ', spaces);
        m_length += qsizetype(spaces + 1);
    }

    // `first` decides between the opening line and a ",\n" continuation.
    template <size_t N> void key(int depth, bool first, const char (&name)[N])
    {
        if (!first)
            byte(',');
        newline(depth);
        byte('"');
        raw(name, N - 1);
        literal("\": ");
    }

    void string(const QString &text)
    {
        const qsizetype size = text.size();
        const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
        // Worst case: every unit becomes a six-byte escape; three UTF-8 bytes otherwise.
        char *out = reserve(size_t(size) * 6 + 2);
        char *start = out;
        *out++ = '"';
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = chars[i];
            if (c >= 0x80) {
                // Non-ASCII text goes through Qt's converter (lone surrogates become U+FFFD).
                m_length += out - start;
                appendUtf8Tail(text, i);
                return;
            }
            out = escapeAscii(out, char(c));
        }
        *out++ = '"';
        m_length += out - start;
    }

    void uuid(const QUuid &id)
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
        const uchar bytes[16] = {
            uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
            uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
            id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
            id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7]};
        char *out = reserve(38);
        char *p = out;
        *p++ = '"';
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *p++ = '-';
            std::memcpy(p, &pairs[size_t(2 * bytes[i])], 2);
            p += 2;
        }
        *p = '"';
        m_length += 38;
    }

    bool date(const QDateTime &instant)
    {
        if (!instant.isValid())
            return fail(QStringLiteral("an instant is not valid"));
        // Whole seconds: the fraction is dropped (floor, also before 1970).
        const qint64 ms = instant.toMSecsSinceEpoch();
        qint64 seconds = ms / 1000;
        if (ms % 1000 < 0)
            --seconds;
        qint64 days = seconds / 86400;
        qint64 secondOfDay = seconds % 86400;
        if (secondOfDay < 0) {
            secondOfDay += 86400;
            --days;
        }
        // The dates of a history cluster on few days: the calendar part is worked out once a day.
        if (days != m_cachedDay || !m_hasCachedDay) {
            if (!formatDay(days))
                return fail(QStringLiteral("an instant lies outside the years 0000 to 9999"));
            m_cachedDay = days;
            m_hasCachedDay = true;
        }

        char *out = reserve(22);
        auto two = [](char *p, qint64 v) {
            p[0] = char('0' + v / 10);
            p[1] = char('0' + v % 10);
        };
        out[0] = '"';
        std::memcpy(out + 1, m_dayChars, 11);
        two(out + 12, secondOfDay / 3600);
        out[14] = ':';
        two(out + 15, secondOfDay / 60 % 60);
        out[17] = ':';
        two(out + 18, secondOfDay % 60);
        out[20] = 'Z';
        out[21] = '"';
        m_length += 22;
        return true;
    }

    bool number(double value)
    {
        if (!std::isfinite(value))
            return fail(QStringLiteral("a number is not finite"));
        char *out = reserve(32);
        std::to_chars_result result;
        if (value == std::trunc(value) && std::fabs(value) < 9.0e18)
            result = std::to_chars(out, out + 32, qint64(value));
        else
            result = std::to_chars(out, out + 32, value); // shortest form that reads back exactly
        m_length += result.ptr - out;
        return true;
    }

    void integer(qint64 value)
    {
        char *out = reserve(24);
        m_length += std::to_chars(out, out + 24, value).ptr - out;
    }

    void boolean(bool value)
    {
        if (value)
            literal("true");
        else
            literal("false");
    }

    const QString &error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

private:
    // "YYYY-MM-DDT" of a day counted from 1970-01-01 (proleptic Gregorian).
    bool formatDay(qint64 days)
    {
        const qint64 z = days + 719468;
        const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
        const qint64 doe = z - era * 146097;
        const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const qint64 mp = (5 * doy + 2) / 153;
        const qint64 day = doy - (153 * mp + 2) / 5 + 1;
        const qint64 month = mp < 10 ? mp + 3 : mp - 9;
        const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        if (year < 0 || year > 9999)
            return false;
        auto two = [](char *p, qint64 v) {
            p[0] = char('0' + v / 10);
            p[1] = char('0' + v % 10);
        };
        two(m_dayChars, year / 100);
        two(m_dayChars + 2, year % 100);
        m_dayChars[4] = '-';
        two(m_dayChars + 5, month);
        m_dayChars[7] = '-';
        two(m_dayChars + 8, day);
        m_dayChars[10] = 'T';
        return true;
    }

    bool fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

    char *reserve(size_t more)
    {
        const qsizetype needed = m_length + qsizetype(more);
        if (needed > m_buffer.size())
            m_buffer.resize(std::max(needed, m_buffer.size() * 2));
        return m_buffer.data() + m_length;
    }

    static char *escapeAscii(char *out, char c)
    {
        switch (c) {
        case '"':
            *out++ = '\\';
            *out++ = '"';
            return out;
        case '\\':
            *out++ = '\\';
            *out++ = '\\';
            return out;
        case '/':
            *out++ = '\\';
            *out++ = '/';
            return out;
        case '\b':
            *out++ = '\\';
            *out++ = 'b';
            return out;
        case '\f':
            *out++ = '\\';
            *out++ = 'f';
            return out;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            return out;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            return out;
        case '\t':
            *out++ = '\\';
            *out++ = 't';
            return out;
        default:
            break;
        }
        if (uchar(c) < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = hex[uchar(c) >> 4];
            *out++ = hex[uchar(c) & 0xF];
            return out;
        }
        *out++ = c;
        return out;
    }

    // Writes text[from...] (which holds non-ASCII) and the closing quote.
    void appendUtf8Tail(const QString &text, qsizetype from)
    {
        const QByteArray utf8 = QStringView(text).mid(from).toUtf8();
        char *out = reserve(size_t(utf8.size()) * 6 + 1);
        char *start = out;
        for (char c : utf8)
            out = uchar(c) >= 0x80 ? (*out = c, out + 1) : escapeAscii(out, c);
        *out++ = '"';
        m_length += out - start;
    }

    QByteArray m_buffer;
    qsizetype m_length = 0;
    QString m_error;
    char m_dayChars[11] = {};
    qint64 m_cachedDay = 0;
    bool m_hasCachedDay = false;
};

void writePause(Writer &w, const PauseInterval &pause)
{
    w.byte('{');
    if (pause.end) {
        w.key(5, true, "end");
        w.date(*pause.end);
        w.key(5, false, "start");
    } else {
        w.key(5, true, "start");
    }
    w.date(pause.start);
    w.newline(4);
    w.byte('}');
}

void writeDistraction(Writer &w, const DistractionEvent &event)
{
    w.byte('{');
    w.key(5, true, "appName");
    w.string(event.appName);
    w.key(5, false, "bundleIdentifier");
    w.string(event.bundleIdentifier);
    w.key(5, false, "id");
    w.uuid(event.id);
    w.key(5, false, "sessionID");
    w.uuid(event.sessionID);
    if (event.site) {
        w.key(5, false, "site");
        w.string(*event.site);
    }
    w.key(5, false, "timestamp");
    w.date(event.timestamp);
    w.newline(4);
    w.byte('}');
}

void writeLink(Writer &w, const SessionLink &link)
{
    w.byte('{');
    bool first = true;
    auto optionalText = [&](const auto &name, const std::optional<QString> &value) {
        if (!value)
            return;
        w.key(5, first, name);
        first = false;
        w.string(*value);
    };
    auto optionalDate = [&](const auto &name, const std::optional<QDateTime> &value) {
        if (!value)
            return;
        w.key(5, first, name);
        first = false;
        w.date(*value);
    };
    optionalText("categoryID", link.categoryID);
    optionalDate("endedAt", link.endedAt);
    optionalText("habitID", link.habitID);
    w.key(5, first, "id");
    w.uuid(link.id);
    w.key(5, false, "kind");
    if (link.kind == LinkKind::habit)
        w.literal("\"habit\"");
    else
        w.literal("\"task\"");
    first = false;
    optionalText("masterID", link.masterID);
    optionalDate("rejectedAt", link.rejectedAt);
    optionalText("rejectionMessage", link.rejectionMessage);
    w.key(5, false, "startedAt");
    w.date(link.startedAt);
    optionalDate("syncedAt", link.syncedAt);
    optionalText("taskID", link.taskID);
    w.key(5, false, "title");
    w.string(link.title);
    w.newline(4);
    w.byte('}');
}

template <typename T, typename Each> void writeList(Writer &w, int depth, const QList<T> &items, Each each)
{
    if (items.isEmpty()) {
        w.literal("[]");
        return;
    }
    w.byte('[');
    bool first = true;
    for (const T &item : items) {
        if (!first)
            w.byte(',');
        first = false;
        w.newline(depth + 1);
        each(w, item);
    }
    w.newline(depth);
    w.byte(']');
}

const char *statusText(SessionStatus status)
{
    switch (status) {
    case SessionStatus::idle:
        return "\"idle\"";
    case SessionStatus::running:
        return "\"running\"";
    case SessionStatus::paused:
        return "\"paused\"";
    case SessionStatus::completed:
        return "\"completed\"";
    case SessionStatus::cancelled:
        return "\"cancelled\"";
    }
    return "\"idle\"";
}

const char *typeText(SessionType type)
{
    switch (type) {
    case SessionType::study:
        return "\"study\"";
    case SessionType::work:
        return "\"work\"";
    case SessionType::breakTime:
        return "\"break\"";
    }
    return "\"work\"";
}

void writeSession(Writer &w, const Session &s)
{
    w.byte('{');
    w.key(3, true, "distractions");
    writeList(w, 3, s.distractions, writeDistraction);
    if (s.endedAt) {
        w.key(3, false, "endedAt");
        w.date(*s.endedAt);
    }
    w.key(3, false, "focusedDuration");
    w.number(s.focusedDuration);
    w.key(3, false, "id");
    w.uuid(s.id);
    w.key(3, false, "lastSeenAt");
    w.date(s.lastSeenAt);
    w.key(3, false, "links");
    writeList(w, 3, s.links, writeLink);
    if (s.modeID) {
        w.key(3, false, "modeID");
        w.uuid(*s.modeID);
    }
    if (s.modeKind) {
        w.key(3, false, "modeKind");
        if (*s.modeKind == ModeKind::rest)
            w.literal("\"rest\"");
        else
            w.literal("\"focus\"");
    }
    if (s.modeName) {
        w.key(3, false, "modeName");
        w.string(*s.modeName);
    }
    w.key(3, false, "pauseIntervals");
    writeList(w, 3, s.pauseIntervals, writePause);
    w.key(3, false, "plannedDuration");
    w.number(s.plannedDuration);
    w.key(3, false, "startedAt");
    w.date(s.startedAt);
    w.key(3, false, "status");
    const char *status = statusText(s.status);
    w.raw(status, std::strlen(status));
    w.key(3, false, "type");
    const char *type = typeText(s.type);
    w.raw(type, std::strlen(type));
    if (s.verdaleRejectedAt) {
        w.key(3, false, "verdaleRejectedAt");
        w.date(*s.verdaleRejectedAt);
    }
    if (s.verdaleRejectionMessage) {
        w.key(3, false, "verdaleRejectionMessage");
        w.string(*s.verdaleRejectionMessage);
    }
    if (s.verdaleSyncedAt) {
        w.key(3, false, "verdaleSyncedAt");
        w.date(*s.verdaleSyncedAt);
    }
    w.key(3, false, "wasInterrupted");
    w.boolean(s.wasInterrupted);
    w.newline(2);
    w.byte('}');
}

void writeSkip(Writer &w, const SkipEvent &skip)
{
    w.byte('{');
    w.key(3, true, "id");
    w.uuid(skip.id);
    w.key(3, false, "timestamp");
    w.date(skip.timestamp);
    w.newline(2);
    w.byte('}');
}

qsizetype expectedSize(const QList<Session> &sessions, qsizetype from, qsizetype to)
{
    qsizetype size = 256;
    for (qsizetype i = from; i < to; ++i) {
        const Session &s = sessions[i];
        size += 640 + s.distractions.size() * 300 + s.pauseIntervals.size() * 110 + s.links.size() * 400;
    }
    return size;
}

constexpr unsigned maxPieces = 8;

struct Piece {
    QByteArray bytes;
    QString error;
};

// One run of sessions [from, to); the first piece opens the document, the last closes it.
Piece encodePiece(const SessionArchive &archive, qsizetype from, qsizetype to)
{
    const bool first = from == 0;
    const bool last = to == archive.sessions.size();
    Writer w(expectedSize(archive.sessions, from, to) + (last ? archive.skips.size() * 128 : 0));
    if (first) {
        w.byte('{');
        w.key(1, true, "schemaVersion");
        w.integer(archive.schemaVersion);
        w.key(1, false, "sessions");
        if (archive.sessions.isEmpty())
            w.literal("[]");
        else
            w.byte('[');
    }
    for (qsizetype i = from; i < to; ++i) {
        if (i > 0)
            w.byte(',');
        w.newline(2);
        writeSession(w, archive.sessions[i]);
    }
    if (last) {
        if (!archive.sessions.isEmpty()) {
            w.newline(1);
            w.byte(']');
        }
        w.key(1, false, "skips");
        writeList(w, 1, archive.skips, writeSkip);
        w.newline(0);
        w.byte('}');
    }
    return {w.failed() ? QByteArray() : w.take(), w.error()};
}

} // namespace

std::optional<QString>
HistoryEncoder::encodeStreaming(const SessionArchive &archive,
                                const std::function<bool(const QByteArray &)> &consume) const
{
    const qsizetype count = archive.sessions.size();
    const qsizetype perPiece = std::max<qsizetype>(m_sessionsPerPiece, 1);
    if (count < 2 * perPiece) {
        Piece piece = encodePiece(archive, 0, count);
        if (!piece.error.isEmpty())
            return piece.error;
        consume(piece.bytes);
        return std::nullopt;
    }

    // Runs of sessions are encoded by workers, a few ahead of the piece being handed over, so
    // the first pieces are written while the rest are still being made.
    const qsizetype pieces = count / perPiece;
    const int workers =
        int(std::min<qsizetype>(std::clamp(std::thread::hardware_concurrency(), 2u, maxPieces) - 1, pieces));
    const qsizetype window = 2 * qsizetype(workers);
    auto bounds = [&](qsizetype piece) { return count * piece / pieces; };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<Piece>> done(static_cast<size_t>(pieces));
    qsizetype nextToEncode = 0;
    qsizetype nextToHand = 0;
    bool stop = false;

    auto work = [&] {
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(
                guard, [&] { return stop || nextToEncode >= pieces || nextToEncode < nextToHand + window; });
            if (stop || nextToEncode >= pieces)
                return;
            const qsizetype piece = nextToEncode++;
            guard.unlock();
            Piece result = encodePiece(archive, bounds(piece), bounds(piece + 1));
            guard.lock();
            done[size_t(piece)] = std::move(result);
            changed.notify_all();
        }
    };

    std::optional<QString> error;
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back(work);
        for (qsizetype piece = 0; piece < pieces; ++piece) {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return done[size_t(piece)].has_value(); });
            Piece result = std::move(*done[size_t(piece)]);
            done[size_t(piece)].reset();
            nextToHand = piece + 1;
            changed.notify_all();
            guard.unlock();
            if (!result.error.isEmpty()) {
                error = result.error;
                break;
            }
            if (!consume(result.bytes))
                break;
        }
        std::lock_guard guard(lock);
        stop = true;
        changed.notify_all();
    }
    return error;
}

std::optional<QList<QByteArray>> HistoryEncoder::encodePieces(const SessionArchive &archive,
                                                              QString *error) const
{
    QList<QByteArray> pieces;
    if (const auto failed = encodeStreaming(archive, [&](const QByteArray &piece) {
            pieces.append(piece);
            return true;
        })) {
        if (error)
            *error = *failed;
        return std::nullopt;
    }
    return pieces;
}

std::optional<QByteArray> HistoryEncoder::encode(const SessionArchive &archive, QString *error) const
{
    auto pieces = encodePieces(archive, error);
    if (!pieces)
        return std::nullopt;
    if (pieces->size() == 1)
        return std::move(pieces->first());
    qsizetype size = 0;
    for (const QByteArray &piece : std::as_const(*pieces))
        size += piece.size();
    QByteArray joined;
    joined.reserve(size);
    for (const QByteArray &piece : std::as_const(*pieces))
        joined += piece;
    return joined;
}

} // namespace stillwick
