#include "HistoryDecoder.h"

#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#if defined(__ARM_NEON) && !defined(RAPIDJSON_NEON)
#define RAPIDJSON_NEON
#endif
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace stillwick {
namespace {

// Nesting deeper than any record needs is refused before the recursive parser could run out
// of stack on a hostile file.
constexpr int maxIgnoredDepth = 64;

// Short texts (keys, enumeration values) compared inline, not through a library call.
inline bool sameBytes(const char *a, const char *b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

int digits(const char *p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "YYYY-MM-DDTHH:MM:SSZ", or with a "+HH:MM"/"-HH:MM" offset. No fraction of a second.
class DateParser {
public:
    std::optional<QDateTime> parse(const char *s, size_t length)
    {
        if (length != 20 && length != 25)
            return std::nullopt;
        if (s[13] != ':' || s[16] != ':')
            return std::nullopt;
        // Dates of one history cluster on few days: the day part is worked out once per day.
        if (!m_hasDay || !sameBytes(s, m_dayText, dayTextLength)) {
            const auto day = parseDay(s);
            if (!day)
                return std::nullopt;
            std::memcpy(m_dayText, s, dayTextLength);
            m_daySeconds = *day * 86400;
            m_hasDay = true;
        }
        const int hour = digits(s + 11, 2), minute = digits(s + 14, 2), second = digits(s + 17, 2);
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
            offset = (oh * 3600 + om * 60) * (s[19] == '-' ? -1 : 1);
        }
        const qint64 seconds = m_daySeconds + hour * 3600 + minute * 60 + second - offset;
        return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC);
    }

private:
    static constexpr size_t dayTextLength = 11; // "YYYY-MM-DDT"

    // Days since 1970-01-01 of "YYYY-MM-DDT".
    static std::optional<qint64> parseDay(const char *s)
    {
        if (s[4] != '-' || s[7] != '-' || s[10] != 'T')
            return std::nullopt;
        const int year = digits(s, 4), month = digits(s + 5, 2), day = digits(s + 8, 2);
        if (year < 0 || month < 1 || month > 12 || day < 1)
            return std::nullopt;
        static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
            return std::nullopt;
        return daysFromCivil(year, month, day);
    }

    char m_dayText[dayTextLength] = {};
    bool m_hasDay = false;
    qint64 m_daySeconds = 0;
};

// Hex digit values, -1 for anything else.
constexpr std::array<qint8, 256> hexDigits = [] {
    std::array<qint8, 256> table{};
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

// Exactly the 36-character hyphenated form, either case.
std::optional<QUuid> parseUuid(const char *s, size_t length)
{
    if (length != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return std::nullopt;
    static constexpr int offsets[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    uchar bytes[16];
    int invalid = 0;
    for (int i = 0; i < 16; ++i) {
        const int hi = hexDigits[uchar(s[offsets[i]])], lo = hexDigits[uchar(s[offsets[i] + 1])];
        invalid |= hi | lo; // negative when either is not a digit
        bytes[i] = uchar(hi << 4 | lo);
    }
    if (invalid < 0)
        return std::nullopt;
    return QUuid(uint(bytes[0]) << 24 | uint(bytes[1]) << 16 | uint(bytes[2]) << 8 | bytes[3],
                 ushort(bytes[4] << 8 | bytes[5]), ushort(bytes[6] << 8 | bytes[7]), bytes[8], bytes[9],
                 bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

constexpr std::pair<std::string_view, SessionType> sessionTypeNames[] = {
    {"work", SessionType::work}, {"break", SessionType::breakTime}, {"study", SessionType::study}};
constexpr std::pair<std::string_view, SessionStatus> sessionStatusNames[] = {
    {"completed", SessionStatus::completed},
    {"cancelled", SessionStatus::cancelled},
    {"running", SessionStatus::running},
    {"paused", SessionStatus::paused},
    {"idle", SessionStatus::idle}};
constexpr std::pair<std::string_view, ModeKind> modeKindNames[] = {{"focus", ModeKind::focus},
                                                                   {"rest", ModeKind::rest}};
constexpr std::pair<std::string_view, LinkKind> linkKindNames[] = {{"task", LinkKind::task},
                                                                   {"habit", LinkKind::habit}};

enum class Kind : quint8 {
    root,
    sessionList,
    session,
    pauseList,
    pause,
    distractionList,
    distraction,
    linkList,
    link,
    skipList,
    skip,
};

// Keys, by record. The numbers are bit positions in Frame::seen.
enum RootKey { rSchemaVersion, rSessions, rSkips };
enum SessionKey {
    sDistractions,
    sEndedAt,
    sFocusedDuration,
    sId,
    sLastSeenAt,
    sLinks,
    sModeID,
    sModeKind,
    sModeName,
    sPauseIntervals,
    sPlannedDuration,
    sStartedAt,
    sStatus,
    sType,
    sVerdaleRejectedAt,
    sVerdaleRejectionMessage,
    sVerdaleSyncedAt,
    sWasInterrupted,
};
enum PauseKey { pStart, pEnd };
enum DistractionKey { dAppName, dBundleIdentifier, dId, dSessionID, dSite, dTimestamp };
enum LinkKey {
    lCategoryID,
    lEndedAt,
    lHabitID,
    lId,
    lKind,
    lMasterID,
    lRejectedAt,
    lRejectionMessage,
    lStartedAt,
    lSyncedAt,
    lTaskID,
    lTitle
};
enum SkipKey { kId, kTimestamp };

struct KeyName {
    std::string_view name;
    int key;
};

constexpr KeyName rootKeys[] = {
    {"schemaVersion", rSchemaVersion}, {"sessions", rSessions}, {"skips", rSkips}};
constexpr KeyName sessionKeys[] = {
    {"distractions", sDistractions},
    {"endedAt", sEndedAt},
    {"focusedDuration", sFocusedDuration},
    {"id", sId},
    {"lastSeenAt", sLastSeenAt},
    {"links", sLinks},
    {"modeID", sModeID},
    {"modeKind", sModeKind},
    {"modeName", sModeName},
    {"pauseIntervals", sPauseIntervals},
    {"plannedDuration", sPlannedDuration},
    {"startedAt", sStartedAt},
    {"status", sStatus},
    {"type", sType},
    {"verdaleRejectedAt", sVerdaleRejectedAt},
    {"verdaleRejectionMessage", sVerdaleRejectionMessage},
    {"verdaleSyncedAt", sVerdaleSyncedAt},
    {"wasInterrupted", sWasInterrupted},
};
constexpr KeyName pauseKeys[] = {{"start", pStart}, {"end", pEnd}};
constexpr KeyName distractionKeys[] = {{"appName", dAppName}, {"bundleIdentifier", dBundleIdentifier},
                                       {"id", dId},           {"sessionID", dSessionID},
                                       {"site", dSite},       {"timestamp", dTimestamp}};
constexpr KeyName linkKeys[] = {{"categoryID", lCategoryID},
                                {"endedAt", lEndedAt},
                                {"habitID", lHabitID},
                                {"id", lId},
                                {"kind", lKind},
                                {"masterID", lMasterID},
                                {"rejectedAt", lRejectedAt},
                                {"rejectionMessage", lRejectionMessage},
                                {"startedAt", lStartedAt},
                                {"syncedAt", lSyncedAt},
                                {"taskID", lTaskID},
                                {"title", lTitle}};
constexpr KeyName skipKeys[] = {{"id", kId}, {"timestamp", kTimestamp}};

constexpr quint32 bit(int key)
{
    return quint32(1) << key;
}
constexpr quint32 requiredRoot = bit(rSchemaVersion) | bit(rSessions) | bit(rSkips);
constexpr quint32 requiredSession =
    bit(sId) | bit(sType) | bit(sStatus) | bit(sStartedAt) | bit(sPlannedDuration);
constexpr quint32 requiredPause = bit(pStart);
constexpr quint32 requiredDistraction =
    bit(dId) | bit(dSessionID) | bit(dTimestamp) | bit(dBundleIdentifier) | bit(dAppName);
constexpr quint32 requiredLink = bit(lId) | bit(lKind) | bit(lTitle) | bit(lStartedAt);
constexpr quint32 requiredSkip = bit(kId) | bit(kTimestamp);

template <size_t N> int findKey(const KeyName (&table)[N], const char *name, size_t length)
{
    for (const KeyName &entry : table) {
        if (entry.name.size() == length && sameBytes(entry.name.data(), name, length))
            return entry.key;
    }
    return -1;
}

template <size_t N> const char *keyName(const KeyName (&table)[N], int key)
{
    for (const KeyName &entry : table) {
        if (entry.key == key)
            return entry.name.data(); // the table holds literals, so this is terminated
    }
    return "?";
}

struct Frame {
    Kind kind;
    int key = -1;     // the member being read (object frames)
    quint32 seen = 0; // members given a non-null value (object frames)
    int count = 0;    // elements begun (list frames)
};

// The records nest at most five deep (root, sessions, session, pauses, pause); anything
// deeper belongs to members that are not read and is only counted.
class FrameStack {
public:
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    Frame &back() { return m_frames[m_size - 1]; }
    const Frame &operator[](size_t i) const { return m_frames[i]; }
    void push_back(const Frame &frame)
    {
        Q_ASSERT(m_size < m_frames.size());
        m_frames[m_size++] = frame;
    }
    void pop_back() { --m_size; }

private:
    std::array<Frame, 6> m_frames{};
    size_t m_size = 0;
};

// A scalar as the parser hands it over.
struct Scalar {
    enum Type { isString, isNumber, isBoolean, isNull } type;
    const char *text = nullptr;
    size_t length = 0;
    double number = 0;
    bool isInteger = false;
    qint64 integer = 0;
    bool flag = false;
};

class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    SessionArchive archive;
    QString error;

    // Reads a bare list of sessions ("[{...}, {...}]", a run of the sessions list cut out of a
    // larger file) instead of a whole history.
    void readSessionRun() { m_sessionRun = true; }

    // Notes how many sessions came before the one whose "{" sits at byte `offset` of `stream`.
    void markSessionAt(rapidjson::InsituStringStream *stream, size_t offset)
    {
        m_stream = stream;
        m_markOffset = offset;
    }
    std::optional<qsizetype> sessionsBeforeMark() const { return m_sessionsBeforeMark; }
    int sessionListsBegun() const { return m_sessionListsBegun; }

    bool Null() { return scalar({Scalar::isNull}); }
    bool Bool(bool b)
    {
        Scalar s{Scalar::isBoolean};
        s.flag = b;
        return scalar(s);
    }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(u); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u)
    {
        if (u > uint64_t(std::numeric_limits<qint64>::max()))
            return Double(double(u));
        return integer(qint64(u));
    }
    bool Double(double d)
    {
        Scalar s{Scalar::isNumber};
        s.number = d;
        return scalar(s);
    }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        Scalar s{Scalar::isString};
        s.text = text;
        s.length = length;
        return scalar(s);
    }

    bool Key(const char *name, rapidjson::SizeType length, bool)
    {
        if (m_ignored > 0)
            return true;
        Frame &top = m_stack.back();
        switch (top.kind) {
        case Kind::root:
            top.key = findKey(rootKeys, name, length);
            break;
        case Kind::session:
            top.key = findKey(sessionKeys, name, length);
            break;
        case Kind::pause:
            top.key = findKey(pauseKeys, name, length);
            break;
        case Kind::distraction:
            top.key = findKey(distractionKeys, name, length);
            break;
        case Kind::link:
            top.key = findKey(linkKeys, name, length);
            break;
        case Kind::skip:
            top.key = findKey(skipKeys, name, length);
            break;
        default:
            top.key = -1;
            break;
        }
        return true;
    }

    bool StartObject()
    {
        if (m_ignored > 0)
            return ignoreDeeper();
        if (m_stack.empty()) {
            m_stack.push_back({Kind::root});
            return true;
        }
        Frame &top = m_stack.back();
        switch (top.kind) {
        case Kind::sessionList:
            if (m_stream && m_stream->Tell() == m_markOffset + 1)
                m_sessionsBeforeMark = archive.sessions.size();
            return beginElement(Kind::session, [&] { m_session = &archive.sessions.emplaceBack(); });
        case Kind::pauseList:
            return beginElement(Kind::pause, [&] { m_pause = &m_session->pauseIntervals.emplaceBack(); });
        case Kind::distractionList:
            return beginElement(Kind::distraction,
                                [&] { m_distraction = &m_session->distractions.emplaceBack(); });
        case Kind::linkList:
            return beginElement(Kind::link, [&] { m_link = &m_session->links.emplaceBack(); });
        case Kind::skipList:
            return beginElement(Kind::skip, [&] { m_skip = &archive.skips.emplaceBack(); });
        default:
            if (top.key < 0)
                return ignoreDeeper();
            return fail(QStringLiteral("expected a list or a value, found an object"));
        }
    }

    bool EndObject(rapidjson::SizeType)
    {
        if (m_ignored > 0) {
            --m_ignored;
            return true;
        }
        const Frame frame = m_stack.back();
        switch (frame.kind) {
        case Kind::root:
            if (!requireAll(frame.seen, requiredRoot, rootKeys))
                return false;
            break;
        case Kind::session:
            if (!requireAll(frame.seen, requiredSession, sessionKeys))
                return false;
            if (!(frame.seen & bit(sLastSeenAt)))
                m_session->lastSeenAt = m_session->startedAt;
            break;
        case Kind::pause:
            if (!requireAll(frame.seen, requiredPause, pauseKeys))
                return false;
            break;
        case Kind::distraction:
            if (!requireAll(frame.seen, requiredDistraction, distractionKeys))
                return false;
            break;
        case Kind::link:
            if (!requireAll(frame.seen, requiredLink, linkKeys))
                return false;
            break;
        case Kind::skip:
            if (!requireAll(frame.seen, requiredSkip, skipKeys))
                return false;
            break;
        default:
            break;
        }
        m_stack.pop_back();
        return true;
    }

    bool StartArray()
    {
        if (m_ignored > 0)
            return ignoreDeeper();
        if (m_stack.empty()) {
            if (!m_sessionRun)
                return fail(QStringLiteral("the file does not hold an object"));
            m_stack.push_back({Kind::sessionList});
            return true;
        }
        Frame &top = m_stack.back();
        Kind list;
        switch (top.kind) {
        case Kind::root:
            if (top.key == rSessions) {
                archive.sessions.clear();
                ++m_sessionListsBegun;
                list = Kind::sessionList;
            } else if (top.key == rSkips) {
                archive.skips.clear();
                list = Kind::skipList;
            } else if (top.key < 0) {
                return ignoreDeeper();
            } else {
                return fail(QStringLiteral("expected a number, found a list"));
            }
            break;
        case Kind::session:
            if (top.key == sPauseIntervals) {
                m_session->pauseIntervals.clear();
                list = Kind::pauseList;
            } else if (top.key == sDistractions) {
                m_session->distractions.clear();
                list = Kind::distractionList;
            } else if (top.key == sLinks) {
                m_session->links.clear();
                list = Kind::linkList;
            } else if (top.key < 0) {
                return ignoreDeeper();
            } else {
                return fail(QStringLiteral("expected a value, found a list"));
            }
            break;
        case Kind::pause:
        case Kind::distraction:
        case Kind::link:
        case Kind::skip:
            if (top.key < 0)
                return ignoreDeeper();
            return fail(QStringLiteral("expected a value, found a list"));
        default:
            return fail(QStringLiteral("expected an object, found a list"));
        }
        top.seen |= bit(top.key);
        m_stack.push_back({list});
        return true;
    }

    bool EndArray(rapidjson::SizeType)
    {
        if (m_ignored > 0) {
            --m_ignored;
            return true;
        }
        m_stack.pop_back();
        return true;
    }

private:
    bool integer(qint64 value)
    {
        Scalar s{Scalar::isNumber};
        s.number = double(value);
        s.isInteger = true;
        s.integer = value;
        return scalar(s);
    }

    bool ignoreDeeper()
    {
        if (++m_ignored > maxIgnoredDepth)
            return fail(QStringLiteral("nested too deeply"));
        return true;
    }

    template <typename Reset> bool beginElement(Kind kind, Reset reset)
    {
        ++m_stack.back().count;
        reset();
        m_stack.push_back({kind});
        return true;
    }

    template <size_t N> bool requireAll(quint32 seen, quint32 required, const KeyName (&table)[N])
    {
        const quint32 missing = required & ~seen;
        if (!missing)
            return true;
        for (int key = 0; key < 32; ++key) {
            if (missing & bit(key))
                return fail(QStringLiteral("\"%1\" is missing").arg(QLatin1String(keyName(table, key))),
                            false);
        }
        return false;
    }

    bool scalar(const Scalar &value)
    {
        if (m_ignored > 0)
            return true;
        if (m_stack.empty())
            return fail(QStringLiteral("the file does not hold an object"));
        Frame &top = m_stack.back();
        if (top.key < 0) {
            if (top.kind == Kind::root || top.kind == Kind::session || top.kind == Kind::pause ||
                top.kind == Kind::distraction || top.kind == Kind::link || top.kind == Kind::skip)
                return true; // a member this record does not declare
            return fail(QStringLiteral("expected an object, found a value"));
        }
        bool ok = false;
        switch (top.kind) {
        case Kind::root:
            ok = rootValue(top.key, value);
            break;
        case Kind::session:
            ok = sessionValue(top.key, value);
            break;
        case Kind::pause:
            ok = pauseValue(top.key, value);
            break;
        case Kind::distraction:
            ok = distractionValue(top.key, value);
            break;
        case Kind::link:
            ok = linkValue(top.key, value);
            break;
        case Kind::skip:
            ok = skipValue(top.key, value);
            break;
        default:
            return fail(QStringLiteral("expected an object, found a value"));
        }
        if (!ok)
            return false;
        if (value.type == Scalar::isNull)
            top.seen &= ~bit(top.key);
        else
            top.seen |= bit(top.key);
        return true;
    }

    // Typed readers. Each returns false after recording why.
    bool text(const Scalar &v, QString &out)
    {
        if (v.type != Scalar::isString)
            return wrongType("a string", v);
        const std::string_view bytes(v.text, v.length);
        // The same few names (applications, modes, tasks) recur thousands of times: share one copy.
        if (bytes.size() <= maxInternedLength) {
            if (const auto it = m_interned.find(bytes); it != m_interned.end()) {
                out = it->second;
                return true;
            }
        }
        if (!QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8())
            return fail(QStringLiteral("text that is not UTF-8"));
        out = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        if (bytes.size() <= maxInternedLength && m_interned.size() < maxInterned)
            m_interned.emplace(bytes, out);
        return true;
    }
    bool optionalText(const Scalar &v, std::optional<QString> &out)
    {
        if (v.type == Scalar::isNull) {
            out.reset();
            return true;
        }
        QString value;
        if (!text(v, value))
            return false;
        out = std::move(value);
        return true;
    }
    bool date(const Scalar &v, QDateTime &out)
    {
        if (v.type != Scalar::isString)
            return wrongType("a date", v);
        const auto parsed = m_dates.parse(v.text, v.length);
        if (!parsed)
            return fail(QStringLiteral("\"%1\" is not a date in the expected form")
                            .arg(QString::fromUtf8(v.text, qsizetype(v.length))));
        out = *parsed;
        return true;
    }
    bool optionalDate(const Scalar &v, std::optional<QDateTime> &out)
    {
        if (v.type == Scalar::isNull) {
            out.reset();
            return true;
        }
        QDateTime value;
        if (!date(v, value))
            return false;
        out = value;
        return true;
    }
    bool uuid(const Scalar &v, QUuid &out)
    {
        if (v.type != Scalar::isString)
            return wrongType("a UUID", v);
        const auto parsed = parseUuid(v.text, v.length);
        if (!parsed)
            return fail(
                QStringLiteral("\"%1\" is not a UUID").arg(QString::fromUtf8(v.text, qsizetype(v.length))));
        out = *parsed;
        return true;
    }
    bool number(const Scalar &v, double &out)
    {
        if (v.type != Scalar::isNumber)
            return wrongType("a number", v);
        out = v.number;
        return true;
    }
    bool required(const Scalar &v)
    {
        if (v.type == Scalar::isNull)
            return fail(QStringLiteral("is null"));
        return true;
    }
    template <typename Enum, size_t N>
    bool enumeration(const Scalar &v, Enum &out, const std::pair<std::string_view, Enum> (&names)[N])
    {
        if (v.type != Scalar::isString)
            return wrongType("a string", v);
        for (const auto &[name, value] : names) {
            if (name.size() == v.length && sameBytes(name.data(), v.text, v.length)) {
                out = value;
                return true;
            }
        }
        return fail(
            QStringLiteral("unknown value \"%1\"").arg(QString::fromUtf8(v.text, qsizetype(v.length))));
    }

    bool rootValue(int key, const Scalar &v)
    {
        if (!required(v))
            return false;
        if (key != rSchemaVersion)
            return wrongType("a list", v);
        if (v.type != Scalar::isNumber)
            return wrongType("an integer", v);
        if (v.isInteger) {
            archive.schemaVersion = v.integer;
        } else if (v.number == std::trunc(v.number) && std::fabs(v.number) < 9.0e18) {
            archive.schemaVersion = qint64(v.number);
        } else {
            return fail(QStringLiteral("expected an integer"));
        }
        return true;
    }

    bool sessionValue(int key, const Scalar &v)
    {
        Session &s = *m_session;
        switch (key) {
        case sId:
            return required(v) && uuid(v, s.id);
        case sType:
            return required(v) && enumeration(v, s.type, sessionTypeNames);
        case sStatus:
            return required(v) && enumeration(v, s.status, sessionStatusNames);
        case sStartedAt:
            return required(v) && date(v, s.startedAt);
        case sPlannedDuration:
            return required(v) && number(v, s.plannedDuration);
        case sEndedAt:
            return optionalDate(v, s.endedAt);
        case sVerdaleSyncedAt:
            return optionalDate(v, s.verdaleSyncedAt);
        case sVerdaleRejectedAt:
            return optionalDate(v, s.verdaleRejectedAt);
        case sVerdaleRejectionMessage:
            return optionalText(v, s.verdaleRejectionMessage);
        case sModeName:
            return optionalText(v, s.modeName);
        case sModeID:
            if (v.type == Scalar::isNull) {
                s.modeID.reset();
                return true;
            } else {
                QUuid id;
                if (!uuid(v, id))
                    return false;
                s.modeID = id;
                return true;
            }
        case sModeKind:
            if (v.type == Scalar::isNull) {
                s.modeKind.reset();
                return true;
            } else {
                ModeKind kind = ModeKind::focus;
                if (!enumeration(v, kind, modeKindNames))
                    return false;
                s.modeKind = kind;
                return true;
            }
        case sFocusedDuration:
            if (v.type == Scalar::isNull) {
                s.focusedDuration = 0;
                return true;
            }
            return number(v, s.focusedDuration);
        case sWasInterrupted:
            if (v.type == Scalar::isNull) {
                s.wasInterrupted = false;
                return true;
            }
            if (v.type != Scalar::isBoolean)
                return wrongType("true or false", v);
            s.wasInterrupted = v.flag;
            return true;
        case sLastSeenAt:
            if (v.type == Scalar::isNull)
                return true; // the start stands in for it at the end of the record
            return date(v, s.lastSeenAt);
        case sPauseIntervals:
        case sDistractions:
        case sLinks:
            if (v.type == Scalar::isNull) {
                if (key == sPauseIntervals)
                    s.pauseIntervals.clear();
                else if (key == sDistractions)
                    s.distractions.clear();
                else
                    s.links.clear();
                return true;
            }
            return wrongType("a list", v);
        }
        return true;
    }

    bool pauseValue(int key, const Scalar &v)
    {
        if (key == pStart)
            return required(v) && date(v, m_pause->start);
        return optionalDate(v, m_pause->end);
    }

    bool distractionValue(int key, const Scalar &v)
    {
        DistractionEvent &d = *m_distraction;
        switch (key) {
        case dId:
            return required(v) && uuid(v, d.id);
        case dSessionID:
            return required(v) && uuid(v, d.sessionID);
        case dTimestamp:
            return required(v) && date(v, d.timestamp);
        case dBundleIdentifier:
            return required(v) && text(v, d.bundleIdentifier);
        case dAppName:
            return required(v) && text(v, d.appName);
        case dSite:
            return optionalText(v, d.site);
        }
        return true;
    }

    bool linkValue(int key, const Scalar &v)
    {
        SessionLink &l = *m_link;
        switch (key) {
        case lId:
            return required(v) && uuid(v, l.id);
        case lKind:
            return required(v) && enumeration(v, l.kind, linkKindNames);
        case lTitle:
            return required(v) && text(v, l.title);
        case lStartedAt:
            return required(v) && date(v, l.startedAt);
        case lTaskID:
            return optionalText(v, l.taskID);
        case lMasterID:
            return optionalText(v, l.masterID);
        case lHabitID:
            return optionalText(v, l.habitID);
        case lCategoryID:
            return optionalText(v, l.categoryID);
        case lEndedAt:
            return optionalDate(v, l.endedAt);
        case lSyncedAt:
            return optionalDate(v, l.syncedAt);
        case lRejectedAt:
            return optionalDate(v, l.rejectedAt);
        case lRejectionMessage:
            return optionalText(v, l.rejectionMessage);
        }
        return true;
    }

    bool skipValue(int key, const Scalar &v)
    {
        if (key == kId)
            return required(v) && uuid(v, m_skip->id);
        return required(v) && date(v, m_skip->timestamp);
    }

    bool wrongType(const char *expected, const Scalar &v)
    {
        static const char *const found[] = {"a string", "a number", "true or false", "null"};
        return fail(QStringLiteral("expected %1, found %2")
                        .arg(QLatin1String(expected), QLatin1String(found[v.type])));
    }

    // Records why reading stopped, prefixed with where: "sessions[2].status: ...".
    bool fail(const QString &why, bool withKey = true)
    {
        if (!error.isEmpty())
            return false;
        QString path;
        for (size_t i = 0; i < m_stack.size(); ++i) {
            const Frame &frame = m_stack[i];
            const bool isLast = i + 1 == m_stack.size();
            switch (frame.kind) {
            case Kind::sessionList:
                path += QStringLiteral("sessions[%1]").arg(frame.count - 1);
                break;
            case Kind::pauseList:
                path += QStringLiteral(".pauseIntervals[%1]").arg(frame.count - 1);
                break;
            case Kind::distractionList:
                path += QStringLiteral(".distractions[%1]").arg(frame.count - 1);
                break;
            case Kind::linkList:
                path += QStringLiteral(".links[%1]").arg(frame.count - 1);
                break;
            case Kind::skipList:
                path += QStringLiteral("skips[%1]").arg(frame.count - 1);
                break;
            default:
                if (isLast && withKey && frame.key >= 0) {
                    if (!path.isEmpty())
                        path += QLatin1Char('.');
                    path += QLatin1String(memberName(frame));
                }
                break;
            }
        }
        error = path.isEmpty() ? why : path + QStringLiteral(": ") + why;
        return false;
    }

    static const char *memberName(const Frame &frame)
    {
        switch (frame.kind) {
        case Kind::root:
            return keyName(rootKeys, frame.key);
        case Kind::session:
            return keyName(sessionKeys, frame.key);
        case Kind::pause:
            return keyName(pauseKeys, frame.key);
        case Kind::distraction:
            return keyName(distractionKeys, frame.key);
        case Kind::link:
            return keyName(linkKeys, frame.key);
        case Kind::skip:
            return keyName(skipKeys, frame.key);
        default:
            return "?";
        }
    }

    static constexpr size_t maxInternedLength = 64;
    static constexpr size_t maxInterned = 4096;

    FrameStack m_stack;
    int m_ignored = 0;
    // Keys point into the parsed text, which outlives the handler.
    std::unordered_map<std::string_view, QString> m_interned;
    DateParser m_dates;
    bool m_sessionRun = false;
    int m_sessionListsBegun = 0;
    rapidjson::InsituStringStream *m_stream = nullptr;
    size_t m_markOffset = 0;
    std::optional<qsizetype> m_sessionsBeforeMark;
    // The records being read, filled in place where they will stay.
    Session *m_session = nullptr;
    PauseInterval *m_pause = nullptr;
    DistractionEvent *m_distraction = nullptr;
    SessionLink *m_link = nullptr;
    SkipEvent *m_skip = nullptr;
};

// UTF-8 is checked on the texts that are kept (Handler::text), which lets the parser copy
// strings with SIMD.
constexpr unsigned parseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag;

// The parser's SIMD reads whole 16-byte blocks, which may reach past the terminating NUL:
// every buffer it reads keeps that much room allocated behind its text.
constexpr qsizetype simdPadding = 32;

// Parses `buffer` (NUL-terminated, padded, changed in place) completely; false on any fault.
bool parseAll(char *buffer, qsizetype size, Handler &handler, rapidjson::InsituStringStream &stream,
              rapidjson::ParseResult *result = nullptr)
{
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<parseFlags>(stream, handler);
    if (result)
        *result = parsed;
    // The in-place parser stops at a NUL byte; whatever follows it would go unread.
    return !parsed.IsError() && qsizetype(stream.Tell()) == size;
}

// Where our own writer starts a session that follows another: the "{" of this text. Raw line
// feeds occur in JSON only between tokens, so this never matches inside a string.
constexpr std::string_view sessionStart = "\n    },\n    {\n      \"distractions\": ";
constexpr size_t braceInPattern = 12;
constexpr size_t separatorLength = 6; // ",\n    " between a session's "}" and the next "{"

// A large file from our own writer is read by several threads: the sessions list is cut at
// session boundaries, the runs in the middle are read on their own, and the rest (the start
// and the end of the file, joined) is read as one document that proves the cuts sat between
// sessions of the root "sessions" list. Anything unexpected gives up, and the caller reads
// the file in one piece, which alone decides what the file holds and which error to report.
std::optional<SessionArchive> decodeInRuns(const QByteArray &bytes, qsizetype minRunBytes, int &runsUsed)
{
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    const qsizetype runs = std::min<qsizetype>(threads, bytes.size() / std::max<qsizetype>(minRunBytes, 1));
    if (runs < 2)
        return std::nullopt;
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    std::vector<size_t> cuts; // offsets of a session's "{"
    for (qsizetype i = 1; i <= runs; ++i) {
        const size_t target = size_t(bytes.size() * i / (runs + 1));
        const size_t found = text.find(sessionStart, std::max(target, cuts.empty() ? 0 : cuts.back()));
        if (found == std::string_view::npos)
            break;
        const size_t cut = found + braceInPattern;
        if (cuts.empty() || cut > cuts.back())
            cuts.push_back(cut);
    }
    if (cuts.size() < 2)
        return std::nullopt;

    // The middle runs, each as a bare list: "[" + sessions + "]".
    const size_t middle = cuts.size() - 1;
    std::vector<Handler> runHandlers(middle);
    std::vector<char> runOk(middle, 0);
    auto readRun = [&](size_t i) {
        const size_t from = cuts[i], to = cuts[i + 1] - separatorLength;
        QByteArray run;
        run.reserve(qsizetype(to - from + 2) + simdPadding);
        run.append('[').append(text.data() + from, qsizetype(to - from)).append(']');
        runHandlers[i].readSessionRun();
        rapidjson::InsituStringStream stream(run.data());
        runOk[i] = parseAll(run.data(), run.size(), runHandlers[i], stream) && runHandlers[i].error.isEmpty();
    };

    bool mainOk = false;
    Handler main;
    {
        std::vector<std::jthread> workers;
        for (size_t i = 0; i < middle; ++i)
            workers.emplace_back(readRun, i);
        // The start up to the session before the first cut, then the end from the separator
        // before the last cut: one valid document without the middle runs.
        const size_t head = cuts.front() - separatorLength;
        QByteArray joined;
        joined.reserve(qsizetype(head + (text.size() - (cuts.back() - separatorLength))) + simdPadding);
        joined.append(text.data(), qsizetype(head));
        joined.append(text.data() + cuts.back() - separatorLength,
                      qsizetype(text.size() - (cuts.back() - separatorLength)));
        main.archive.sessions.reserve(qsizetype(head + text.size() - cuts.back()) / 1024);
        rapidjson::InsituStringStream stream(joined.data());
        main.markSessionAt(&stream, cuts.front());
        mainOk = parseAll(joined.data(), joined.size(), main, stream) && main.error.isEmpty();
    }
    if (!mainOk || !main.sessionsBeforeMark() || main.sessionListsBegun() != 1 ||
        *main.sessionsBeforeMark() > main.archive.sessions.size())
        return std::nullopt;
    qsizetype total = main.archive.sessions.size();
    for (size_t i = 0; i < middle; ++i) {
        if (!runOk[i])
            return std::nullopt;
        total += runHandlers[i].archive.sessions.size();
    }

    SessionArchive archive;
    archive.schemaVersion = main.archive.schemaVersion;
    archive.skips = std::move(main.archive.skips);
    archive.sessions.reserve(total);
    QList<Session> &head = main.archive.sessions;
    const qsizetype before = *main.sessionsBeforeMark();
    for (qsizetype i = 0; i < before; ++i)
        archive.sessions.append(std::move(head[i]));
    for (Handler &run : runHandlers) {
        for (Session &session : run.archive.sessions)
            archive.sessions.append(std::move(session));
    }
    for (qsizetype i = before; i < head.size(); ++i)
        archive.sessions.append(std::move(head[i]));
    runsUsed = int(middle) + 1;
    return archive;
}

} // namespace

std::optional<SessionArchive> HistoryDecoder::decode(QByteArray bytes, QString *error) const
{
    m_lastRunCount = 1;
    if (bytes.size() >= 2 * m_minRunBytes) {
        if (auto archive = decodeInRuns(bytes, m_minRunBytes, m_lastRunCount))
            return archive;
    }
    bytes.reserve(bytes.size() + simdPadding);
    Handler handler;
    handler.archive.sessions.reserve(bytes.size() / 1024); // about a session per kilobyte
    rapidjson::InsituStringStream stream(bytes.data());
    rapidjson::ParseResult result;
    if (parseAll(bytes.data(), bytes.size(), handler, stream, &result))
        return std::move(handler.archive);
    if (error) {
        if (!handler.error.isEmpty())
            *error = handler.error;
        else if (result.IsError())
            *error = QStringLiteral("%1 (at byte %2)")
                         .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                         .arg(result.Offset());
        else
            *error = QStringLiteral("unexpected NUL byte (at byte %1)").arg(stream.Tell());
    }
    return std::nullopt;
}

} // namespace stillwick
