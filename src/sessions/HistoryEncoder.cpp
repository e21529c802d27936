#include "HistoryEncoder.h"

#include <charconv>
#include <cmath>
#include <cstring>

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
        static constexpr char hex[] = "0123456789ABCDEF";
        char *out = reserve(38);
        out[0] = '"';
        char *p = out + 1;
        auto put = [&](quint64 value, int digits) {
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
                *p++ = hex[(value >> shift) & 0xF];
        };
        put(id.data1, 8);
        *p++ = '-';
        put(id.data2, 4);
        *p++ = '-';
        put(id.data3, 4);
        *p++ = '-';
        put(quint64(id.data4[0]) << 8 | id.data4[1], 4);
        *p++ = '-';
        for (int i = 2; i < 8; ++i)
            put(id.data4[i], 2);
        *p++ = '"';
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
        // Civil date from days since 1970-01-01 (proleptic Gregorian).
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
            return fail(QStringLiteral("an instant lies outside the years 0000 to 9999"));

        char *out = reserve(22);
        auto two = [](char *p, qint64 v) {
            p[0] = char('0' + v / 10);
            p[1] = char('0' + v % 10);
        };
        out[0] = '"';
        two(out + 1, year / 100);
        two(out + 3, year % 100);
        out[5] = '-';
        two(out + 6, month);
        out[8] = '-';
        two(out + 9, day);
        out[11] = 'T';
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

qsizetype expectedSize(const SessionArchive &archive)
{
    qsizetype size = 128 + archive.skips.size() * 128;
    for (const Session &s : archive.sessions)
        size += 640 + s.distractions.size() * 300 + s.pauseIntervals.size() * 110 + s.links.size() * 400;
    return size;
}

} // namespace

std::optional<QByteArray> HistoryEncoder::encode(const SessionArchive &archive, QString *error) const
{
    Writer w(expectedSize(archive));
    w.byte('{');
    w.key(1, true, "schemaVersion");
    w.integer(archive.schemaVersion);
    w.key(1, false, "sessions");
    writeList(w, 1, archive.sessions, writeSession);
    w.key(1, false, "skips");
    writeList(w, 1, archive.skips, writeSkip);
    w.newline(0);
    w.byte('}');
    if (w.failed()) {
        if (error)
            *error = w.error();
        return std::nullopt;
    }
    return w.take();
}

} // namespace stillwick
