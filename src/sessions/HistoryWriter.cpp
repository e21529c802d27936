/*
 * Turns one run of an archive's sessions into indented JSON by appending to a single growing
 * buffer. write() opens the document if the run starts at the first session, passes the run's
 * sessions to session(), and closes the document if the run reaches the last one. Values get room
 * from reserve() and then advance m_length, which marks the true end of the text. A value that
 * cannot be written is recorded by fail() while writing goes on, and take() then returns nothing.
 */
#include "HistoryWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace stillwick {
namespace {

constexpr int indentWidth = 2;

// A guess at the text's size, so the buffer rarely grows.
qsizetype expectedSize(const SessionArchive &archive, qsizetype from, qsizetype to)
{
    qsizetype size = 256;
    for (qsizetype i = from; i < to; ++i) {
        const Session &s = archive.sessions[i];
        // 640 bytes cover a session's fixed part: with two distractions and one pause it adds 640
        // + 600 + 110 = 1350. A low guess only costs a regrowth in reserve().
        size += 640 + s.distractions.size() * 300 + s.pauseIntervals.size() * 110 + s.links.size() * 400;
    }
    if (to == archive.sessions.size())
        size += archive.skips.size() * 128;
    return size;
}

} // namespace

// Keeps a reference to the archive, so the archive must outlive the writer and stay unchanged
// until write() returns.
HistoryWriter::HistoryWriter(const SessionArchive &archive, qsizetype from, qsizetype to)
    : m_archive(archive), m_from(from), m_to(to)
{
    m_buffer.resize(expectedSize(archive, from, to));
}

bool HistoryWriter::write()
{
    // Both are true for a run over the whole archive. With no sessions, from and to are both 0 and
    // the array is written as a finished [], so no bracket is left to close.
    const bool first = m_from == 0;
    const bool last = m_to == m_archive.sessions.size();
    if (first) {
        byte('{');
        key(1, true, "schemaVersion");
        integer(m_archive.schemaVersion);
        key(1, false, "sessions");
        if (m_archive.sessions.isEmpty())
            literal("[]");
        else
            byte('[');
    }
    for (qsizetype i = m_from; i < m_to; ++i) {
        // Tests the index in the archive, not in the run: of the runs [0, 3) and [3, 5), the
        // second starts with a comma, so the two texts join into one array.
        if (i > 0)
            byte(',');
        newline(2);
        session(m_archive.sessions[i]);
    }
    if (last) {
        if (!m_archive.sessions.isEmpty()) {
            newline(1);
            byte(']');
        }
        key(1, false, "skips");
        list(1, m_archive.skips, &HistoryWriter::skip);
        newline(0);
        byte('}');
    }
    return m_error.isEmpty();
}

// Cuts off the unused room behind the text and moves the buffer out: call it once, after write().
QByteArray HistoryWriter::take()
{
    if (!m_error.isEmpty())
        return {};
    m_buffer.resize(m_length);
    return std::move(m_buffer);
}

// Keys go out in alphabetical order, and an optional without a value gets no key rather than a
// null. `distractions` is written for every session, so all later keys can count on needing a
// comma. The braces sit at depth 2, keys at 3, list items at 4 and their keys at 5.
void HistoryWriter::session(const Session &s)
{
    byte('{');
    key(3, true, "distractions");
    list(3, s.distractions, &HistoryWriter::distraction);
    if (s.endedAt) {
        key(3, false, "endedAt");
        date(*s.endedAt);
    }
    key(3, false, "focusedDuration");
    number(s.focusedDuration);
    key(3, false, "id");
    uuid(s.id);
    key(3, false, "lastSeenAt");
    date(s.lastSeenAt);
    key(3, false, "links");
    list(3, s.links, &HistoryWriter::link);
    if (s.modeID) {
        key(3, false, "modeID");
        uuid(*s.modeID);
    }
    if (s.modeKind) {
        key(3, false, "modeKind");
        enumeration(textOf(modeKindTexts, *s.modeKind));
    }
    if (s.modeName) {
        key(3, false, "modeName");
        string(*s.modeName);
    }
    key(3, false, "pauseIntervals");
    list(3, s.pauseIntervals, &HistoryWriter::pause);
    key(3, false, "plannedDuration");
    number(s.plannedDuration);
    key(3, false, "startedAt");
    date(s.startedAt);
    key(3, false, "status");
    enumeration(textOf(sessionStatusTexts, s.status));
    key(3, false, "type");
    enumeration(textOf(sessionTypeTexts, s.type));
    if (s.verdaleRejectedAt) {
        key(3, false, "verdaleRejectedAt");
        date(*s.verdaleRejectedAt);
    }
    if (s.verdaleRejectionMessage) {
        key(3, false, "verdaleRejectionMessage");
        string(*s.verdaleRejectionMessage);
    }
    if (s.verdaleSyncedAt) {
        key(3, false, "verdaleSyncedAt");
        date(*s.verdaleSyncedAt);
    }
    if (s.verdaleUID) {
        key(3, false, "verdaleUID");
        string(*s.verdaleUID);
    }
    key(3, false, "wasInterrupted");
    boolean(s.wasInterrupted);
    newline(2);
    byte('}');
}

void HistoryWriter::pause(const PauseInterval &pause)
{
    byte('{');
    if (pause.end) {
        key(5, true, "end");
        date(*pause.end);
        key(5, false, "start");
    } else {
        key(5, true, "start");
    }
    date(pause.start);
    newline(4);
    byte('}');
}

void HistoryWriter::distraction(const DistractionEvent &event)
{
    byte('{');
    key(5, true, "appName");
    string(event.appName);
    key(5, false, "bundleIdentifier");
    string(event.bundleIdentifier);
    key(5, false, "id");
    uuid(event.id);
    key(5, false, "sessionID");
    uuid(event.sessionID);
    if (event.site) {
        key(5, false, "site");
        string(*event.site);
    }
    key(5, false, "timestamp");
    date(event.timestamp);
    newline(4);
    byte('}');
}

void HistoryWriter::link(const SessionLink &link)
{
    byte('{');
    // Three optional keys sort before `id`, so which key comes first depends on the link. `first`
    // stays true until one is out: with only habitID set, habitID gets no comma and id gets one.
    bool first = true;
    auto optionalText = [&](const auto &name, const std::optional<QString> &value) {
        if (!value)
            return;
        key(5, first, name);
        first = false;
        string(*value);
    };
    auto optionalDate = [&](const auto &name, const std::optional<QDateTime> &value) {
        if (!value)
            return;
        key(5, first, name);
        first = false;
        date(*value);
    };
    optionalText("categoryID", link.categoryID);
    optionalDate("endedAt", link.endedAt);
    optionalText("habitID", link.habitID);
    key(5, first, "id");
    uuid(link.id);
    key(5, false, "kind");
    enumeration(textOf(linkKindTexts, link.kind));
    // Needed when none of the three optionals above was set: the lambdas would otherwise leave out
    // the comma before the next optional key.
    first = false;
    optionalText("masterID", link.masterID);
    optionalDate("rejectedAt", link.rejectedAt);
    optionalText("rejectionMessage", link.rejectionMessage);
    key(5, false, "startedAt");
    date(link.startedAt);
    optionalDate("syncedAt", link.syncedAt);
    optionalText("taskID", link.taskID);
    key(5, false, "title");
    string(link.title);
    optionalText("uid", link.uid);
    newline(4);
    byte('}');
}

void HistoryWriter::skip(const SkipEvent &skip)
{
    byte('{');
    key(3, true, "id");
    uuid(skip.id);
    key(3, false, "timestamp");
    date(skip.timestamp);
    newline(2);
    byte('}');
}

template <typename T, typename Each> void HistoryWriter::list(int depth, const QList<T> &items, Each each)
{
    if (items.isEmpty()) {
        literal("[]");
        return;
    }
    byte('[');
    bool first = true;
    for (const T &item : items) {
        if (!first)
            byte(',');
        first = false;
        newline(depth + 1);
        (this->*each)(item);
    }
    newline(depth);
    byte(']');
}

void HistoryWriter::raw(const char *text, size_t length)
{
    char *out = reserve(length);
    std::memcpy(out, text, length);
    m_length += qsizetype(length);
}

void HistoryWriter::byte(char c)
{
    *reserve(1) = c;
    ++m_length;
}

void HistoryWriter::newline(int depth)
{
    const size_t spaces = size_t(depth * indentWidth);
    char *out = reserve(spaces + 1);
    out[0] = '\n';
    std::memset(out + 1, ' ', spaces);
    m_length += qsizetype(spaces + 1);
}

template <size_t N> void HistoryWriter::key(int depth, bool first, const char (&name)[N])
{
    if (!first)
        byte(',');
    newline(depth);
    byte('"');
    raw(name, N - 1);
    literal("\": ");
}

// The enumeration texts are plain ASCII words: written as they are, quoted.
void HistoryWriter::enumeration(std::string_view text)
{
    char *out = reserve(text.size() + 2);
    out[0] = '"';
    std::memcpy(out + 1, text.data(), text.size());
    out[text.size() + 1] = '"';
    m_length += qsizetype(text.size() + 2);
}

void HistoryWriter::string(const QString &text)
{
    const qsizetype size = text.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    // Worst case: every unit becomes a six-byte escape; three UTF-8 bytes otherwise.
    char *out = reserve(size_t(size) * 6 + 2);
    char *start = out;
    *out++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i];
        // m_length must be brought up to date before the call, because appendUtf8Tail() reserves
        // from there and may move the buffer, leaving `out` stale. As i is the first non-ASCII
        // unit, the split cannot fall inside a surrogate pair.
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

void HistoryWriter::uuid(const QUuid &id)
{
    char *out = reserve(38);
    out[0] = '"';
    formatHistoryUuid(id, out + 1);
    out[37] = '"';
    m_length += 38;
}

void HistoryWriter::date(const QDateTime &instant)
{
    if (!instant.isValid())
        return fail(QStringLiteral("an instant is not valid"));
    char *out = reserve(22);
    out[0] = '"';
    // m_length moves on only after the date is formatted, so a failed one adds nothing to the
    // text. m_day lasts for the whole run, across sessions and their lists.
    if (!formatHistorySeconds(wholeSecondsOf(instant), out + 1, &m_day))
        return fail(QStringLiteral("an instant lies outside the years 0000 to 9999"));
    out[21] = '"';
    m_length += 22;
}

void HistoryWriter::number(double value)
{
    if (!std::isfinite(value))
        return fail(QStringLiteral("a number is not finite"));
    char *out = reserve(32);
    std::to_chars_result result;
    // Whole values are written as integers, so 1500.0 becomes 1500. The bound lies below 2^63
    // (about 9.22e18), from where the cast to qint64 would be undefined; larger values take the
    // floating-point form.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e18)
        result = std::to_chars(out, out + 32, qint64(value));
    else
        result = std::to_chars(out, out + 32, value); // shortest form that reads back exactly
    m_length += result.ptr - out;
}

void HistoryWriter::integer(qint64 value)
{
    char *out = reserve(24);
    m_length += std::to_chars(out, out + 24, value).ptr - out;
}

void HistoryWriter::boolean(bool value)
{
    if (value)
        literal("true");
    else
        literal("false");
}

// Keeps the first reason only. Nothing is thrown and the callers carry on, so the text in the
// buffer may be malformed after this.
void HistoryWriter::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
}

// Returns the end of the text with at least `more` bytes of room. The caller adds what it really
// wrote to m_length, and must not use the pointer after another reserve(), which may reallocate. A
// full 6000-byte buffer that needs 10 more grows to 12000, so copies stay rare.
char *HistoryWriter::reserve(size_t more)
{
    const qsizetype needed = m_length + qsizetype(more);
    if (needed > m_buffer.size())
        m_buffer.resize(std::max(needed, m_buffer.size() * 2));
    return m_buffer.data() + m_length;
}

char *HistoryWriter::escapeAscii(char *out, char c)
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
void HistoryWriter::appendUtf8Tail(const QString &text, qsizetype from)
{
    // ASCII in the tail still needs escaping, at up to six bytes each, while the bytes of
    // non-ASCII characters are copied as they are. The extra byte is for the closing quote.
    const QByteArray utf8 = QStringView(text).mid(from).toUtf8();
    char *out = reserve(size_t(utf8.size()) * 6 + 1);
    char *start = out;
    for (char c : utf8)
        out = uchar(c) >= 0x80 ? (*out = c, out + 1) : escapeAscii(out, c);
    *out++ = '"';
    m_length += out - start;
}

} // namespace stillwick
