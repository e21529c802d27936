/*
 * Builds an archive from history text by answering the events of a RapidJSON reader. A stack holds
 * one frame for each open object or list that belongs to a record. Key() notes in the top frame
 * which member comes next, and the event after it fills that member through m_session, m_pause and
 * the similar pointers to the record being read. Undeclared members are skipped and their nesting
 * is counted in m_ignored. EndObject() checks that a record is whole. A callback returning false
 * stops the reader, and the first reason stays in m_error.
 */
#include "HistoryHandler.h"

// RapidJSON 1.1.0 as packaged, used without its SIMD string scan (it lets control bytes
// 0x1A-0x1F through or not depending on where they fall in memory) and without its
// full-precision number parsing (undefined behaviour on "0e308"): numbers are taken as text
// and read exactly by parseHistoryNumber. The text is only read, never parsed in place, so a
// large file is read in runs without copying them out.
#include <QByteArrayView>
#include <cmath>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace stillwick {

using namespace historykeys;

namespace {

constexpr unsigned parseFlags = rapidjson::kParseNumbersAsStringsFlag;
// The callbacks below take lengths as unsigned. A build with a wider SizeType would shorten them
// silently, so it is refused at compile time.
static_assert(std::is_same_v<rapidjson::SizeType, unsigned>);

// Nesting deeper than any record needs is refused before the recursive parser could run out
// of stack on a hostile file.
constexpr int maxIgnoredDepth = 64;

// Texts of at most this length are shared between records.
constexpr size_t maxInternedLength = 64;
// Once this many texts are held, new ones are still read but no longer remembered, so a file full
// of distinct names cannot grow the table further.
constexpr size_t maxInterned = 4096;

} // namespace

// The deepest stack has five frames: root, session list, session, one of the session's lists, and
// an element of it. Ignored values push nothing, so nesting in the file cannot raise this number.
// A new level of records would.
void HistoryHandler::FrameStack::push_back(const Frame &frame)
{
    Q_ASSERT(m_size < m_frames.size());
    m_frames[m_size++] = frame;
}

// A NUL-terminated text read from `head`, leaving out [skipFrom, skipTo): a Take() that lands
// on `skipFrom` goes on at `skipTo`. Tell() counts bytes of the whole text.
class SkippingStream {
public:
    using Ch = char;
    // A jump happens only after a byte has been taken, so a `skipFrom` equal to `head` never
    // triggers one.
    SkippingStream(const char *head, const char *skipFrom, const char *skipTo)
        : m_p(head), m_head(head), m_skipFrom(skipFrom), m_skipTo(skipTo)
    {
    }
    Ch Peek() const { return *m_p; }
    // With skipFrom at 10 and skipTo at 20, taking byte 9 moves the position straight to 20.
    // Jumping here and not on the next read means that Peek() already shows the byte after the
    // gap, and Tell() still reaches the full size at the end of the text.
    Ch Take()
    {
        const Ch c = *m_p++;
        if (m_p == m_skipFrom) {
            m_p = m_skipTo;
            m_skipped = true;
        }
        return c;
    }
    size_t Tell() const { return size_t(m_p - m_head); }
    bool skipped() const { return m_skipped; }
    // Never written to (the parse is not in place).
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch *) { return 0; }

private:
    const Ch *m_p;
    const Ch *m_head;
    const Ch *m_skipFrom;
    const Ch *m_skipTo;
    bool m_skipped = false;
};

} // namespace stillwick

template <> struct rapidjson::StreamTraits<stillwick::SkippingStream> {
    // Lets the reader work on a local copy of the stream in its inner loops and copy it back
    // afterwards. The whole state, m_skipped included, lies in plain members, so it survives that
    // round trip.
    enum { copyOptimization = 1 };
};

namespace stillwick {

// Runs the reader over a whole document. `size` is the length of the full text, also when the
// stream leaves out a part, because Tell() counts the skipped bytes as well.
template <typename Stream> bool HistoryHandler::parse(Stream &stream, qsizetype size)
{
    // StartObject() asks for the position through this. It refers to the caller's stream, so it is
    // cleared again as soon as the reader returns.
    m_tell = [&stream] { return stream.Tell(); };
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<parseFlags>(stream, *this);
    m_tell = nullptr;
    if (result.IsError()) {
        // When a callback refused a value, m_error already says where and why. The reader's own
        // message would then only be that parsing was terminated.
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 (at byte %2)")
                          .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                          .arg(result.Offset());
        return false;
    }
    // The parser stops at a NUL byte; whatever follows it would go unread.
    if (qsizetype(stream.Tell()) != size) {
        m_error = QStringLiteral("unexpected NUL byte (at byte %1)").arg(stream.Tell());
        return false;
    }
    return true;
}

// `text` must have a NUL at text[size]: the stream is not told the size and reads until it meets
// one.
bool HistoryHandler::parseDocument(const char *text, qsizetype size)
{
    rapidjson::StringStream stream(text);
    return parse(stream, size);
}

// Reads the document as if the bytes from offset `skipFrom` up to `skipTo` were not there. What
// remains must be valid JSON by itself, so a cut through a list has to leave its commas and
// brackets right.
bool HistoryHandler::parseDocumentWithout(const char *text, qsizetype size, qsizetype skipFrom,
                                          qsizetype skipTo)
{
    SkippingStream stream(text, text + skipFrom, text + skipTo);
    const bool ok = parse(stream, size);
    // Recorded after a failed parse too, so it tells whether the reader got as far as the gap.
    m_skipped = stream.skipped();
    return ok;
}

// Reads the sessions between `begin` and `end` and adds them to the archive. `end` must lie
// directly behind the closing brace of the last one; even a space before it makes the run fail.
// The text after `end` must still be readable up to a NUL, since the reader itself does not know
// where the run stops.
bool HistoryHandler::parseSessions(const char *begin, const char *end)
{
    // As inside "[" ... "]": one value at a time, each a session, with a comma between two.
    m_stack.push_back({Kind::sessionList});
    rapidjson::StringStream stream(begin);
    rapidjson::Reader reader;
    for (;;) {
        // Stopping when done leaves the stream right behind one value. Without that flag the
        // reader would report the comma after it as an error.
        const rapidjson::ParseResult result =
            reader.Parse<parseFlags | rapidjson::kParseStopWhenDoneFlag>(stream, *this);
        if (result.IsError()) {
            if (m_error.isEmpty())
                m_error = QString::fromUtf8(rapidjson::GetParseError_En(result.Code()));
            break;
        }
        // The one successful way out. A value that runs past `end` misses this test and is caught
        // by the `>= end` test below.
        if (stream.src_ == end)
            break;
        while (*stream.src_ == ' ' || *stream.src_ == '\n' || *stream.src_ == '\r' || *stream.src_ == '\t')
            ++stream.src_;
        // Covers a missing comma as well as a run that ended in white space. If the run ends in a
        // comma, the next round reads a value beyond `end` and then fails here.
        if (stream.src_ >= end || *stream.src_ != ',') {
            fail(QStringLiteral("expected a comma between sessions"));
            break;
        }
        ++stream.src_;
    }
    m_stack.pop_back();
    return m_error.isEmpty();
}

bool HistoryHandler::Null()
{
    return scalar({Scalar::isNull});
}

bool HistoryHandler::Bool(bool b)
{
    Scalar s{Scalar::isBoolean};
    s.flag = b;
    return scalar(s);
}

// Scalars only point at the reader's bytes, which last no longer than the callback. Whatever is
// kept from them has to be converted or copied before returning.
bool HistoryHandler::RawNumber(const char *text, unsigned length, bool)
{
    Scalar s{Scalar::isNumber};
    s.text = text;
    s.length = length;
    return scalar(s);
}

bool HistoryHandler::String(const char *text, unsigned length, bool)
{
    Scalar s{Scalar::isString};
    s.text = text;
    s.length = length;
    return scalar(s);
}

// Null for the list kinds, which have no keys. scalar() relies on this to tell an undeclared
// member, which is skipped, from a bare value inside a list, which is an error.
const RecordKeys *HistoryHandler::keysOf(Kind kind)
{
    switch (kind) {
    case Kind::root:
        return &rootKeys;
    case Kind::session:
        return &sessionKeys;
    case Kind::pause:
        return &pauseKeys;
    case Kind::distraction:
        return &distractionKeys;
    case Kind::link:
        return &linkKeys;
    case Kind::skip:
        return &skipKeys;
    default:
        return nullptr;
    }
}

bool HistoryHandler::Key(const char *name, unsigned length, bool)
{
    // A key inside an ignored value belongs to no frame, so it must not replace the key of the
    // record around it.
    if (m_ignored > 0)
        return true;
    Frame &top = m_stack.back();
    const RecordKeys *keys = keysOf(top.kind);
    // A negative key marks the coming value as undeclared, whether it turns out to be a scalar, an
    // object or a list.
    top.key = keys ? findKey(*keys, std::string_view(name, length)) : -1;
    return true;
}

bool HistoryHandler::StartObject()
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
        // The reader has just taken the opening brace, so the position is one past it: a mark at
        // 500 matches when the position is 501. A stack of two is the root and its session list.
        // In parseSessions() the list stands alone, so m_tell, which is not set there, is not
        // called.
        if (m_markOffset && m_stack.size() == 2 && m_tell() == *m_markOffset + 1)
            m_sessionsBeforeMark = m_archive.sessions.size();
        // Appending may move the earlier sessions, but m_session is set anew for each one, and the
        // list does not grow again until this session has ended. The lists inside a session follow
        // the same rule.
        return beginElement(Kind::session, [&] { m_session = &m_archive.sessions.emplaceBack(); });
    case Kind::pauseList:
        return beginElement(Kind::pause, [&] { m_pause = &m_session->pauseIntervals.emplaceBack(); });
    case Kind::distractionList:
        return beginElement(Kind::distraction,
                            [&] { m_distraction = &m_session->distractions.emplaceBack(); });
    case Kind::linkList:
        return beginElement(Kind::link, [&] { m_link = &m_session->links.emplaceBack(); });
    case Kind::skipList:
        return beginElement(Kind::skip, [&] { m_skip = &m_archive.skips.emplaceBack(); });
    default:
        // No declared member holds an object, so one is acceptable only as the value of an
        // undeclared key.
        if (top.key < 0)
            return ignoreDeeper();
        return fail(QStringLiteral("expected a list or a value, found an object"));
    }
}

bool HistoryHandler::EndObject(unsigned)
{
    // One counter serves objects and lists alike, because the reader has already made sure that
    // the brackets match.
    if (m_ignored > 0) {
        --m_ignored;
        return true;
    }
    const Frame frame = m_stack.back();
    if (const RecordKeys *keys = keysOf(frame.kind)) {
        if (!requireAll(frame.seen, *keys))
            return false;
    }
    // Decided only here because keys may come in any order: in the encoder's ascending order,
    // lastSeenAt is read before startedAt. A null counts as absent, since scalar() clears its bit.
    if (frame.kind == Kind::session && !(frame.seen & bit(sLastSeenAt)))
        m_session->lastSeenAt = m_session->startedAt;
    m_stack.pop_back();
    return true;
}

bool HistoryHandler::StartArray()
{
    if (m_ignored > 0)
        return ignoreDeeper();
    if (m_stack.empty())
        return fail(QStringLiteral("the file does not hold an object"));
    Frame &top = m_stack.back();
    Kind list;
    switch (top.kind) {
    case Kind::root:
        if (top.key == rSessions) {
            // When a key is repeated, the later list replaces the earlier one instead of extending
            // it. The same holds for the other lists below.
            m_archive.sessions.clear();
            // A value above 1 shows that an earlier session list was thrown away.
            ++m_sessionListsBegun;
            list = Kind::sessionList;
        } else if (top.key == rSkips) {
            m_archive.skips.clear();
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
        // A list directly inside a list: the elements of each known list are objects.
        return fail(QStringLiteral("expected an object, found a list"));
    }
    // Marked when the list begins, so an empty list counts as present.
    top.seen |= bit(top.key);
    m_stack.push_back({list});
    return true;
}

bool HistoryHandler::EndArray(unsigned)
{
    if (m_ignored > 0) {
        --m_ignored;
        return true;
    }
    m_stack.pop_back();
    return true;
}

// Enters one more level of an ignored value. The 64th level is still accepted, and the 65th ends
// the parse.
bool HistoryHandler::ignoreDeeper()
{
    if (++m_ignored > maxIgnoredDepth)
        return fail(QStringLiteral("nested too deeply"));
    return true;
}

template <typename Reset> bool HistoryHandler::beginElement(Kind kind, Reset reset)
{
    // Counted while the list is still the top frame. The count minus one is then the index fail()
    // shows: 1 for the first element, shown as [0].
    ++m_stack.back().count;
    reset();
    m_stack.push_back({kind});
    return true;
}

// Compares bit sets: with required 1011 and seen 0011, the missing bit is 1000, which is key 3.
// Only the lowest missing key is named.
bool HistoryHandler::requireAll(quint32 seen, const RecordKeys &keys)
{
    const quint32 missing = keys.required & ~seen;
    if (!missing)
        return true;
    for (int key = 0; key < 32; ++key) {
        // The frame's current key is the last member read, not the missing one, so it is kept out
        // of the path.
        if (missing & bit(key))
            return fail(QStringLiteral("\"%1\" is missing").arg(QLatin1String(keyName(keys, key))), false);
    }
    return false;
}

// The common way in for null, booleans, numbers and strings. It finds the record on top of the
// stack, lets that record's function store the value, and then updates the set of keys seen.
bool HistoryHandler::scalar(const Scalar &value)
{
    if (m_ignored > 0)
        return true;
    if (m_stack.empty())
        return fail(QStringLiteral("the file does not hold an object"));
    Frame &top = m_stack.back();
    if (top.key < 0) {
        if (keysOf(top.kind))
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
    // A null puts the key back to absent, even when the same key had a value earlier in the
    // record. Required keys do not get this far, since required() has refused their null.
    if (value.type == Scalar::isNull)
        top.seen &= ~bit(top.key);
    else
        top.seen |= bit(top.key);
    return true;
}

// Looks the raw bytes up first, so a repeated name costs neither a conversion nor a new
// allocation. The lookup may come before the UTF-8 check because only text that passed it is ever
// stored.
bool HistoryHandler::text(const Scalar &v, QString &out)
{
    if (v.type != Scalar::isString)
        return wrongType("a string", v);
    const std::string_view bytes = v.view();
    // The same few names (applications, modes, tasks) recur thousands of times: share one copy.
    if (bytes.size() <= maxInternedLength) {
        if (const auto it = m_interned.find(bytes); it != m_interned.end()) {
            out = it->second;
            return true;
        }
    }
    // Checked separately because fromUtf8() would replace bad bytes without reporting them, and
    // the archive would then differ from the file.
    if (!QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8())
        return fail(QStringLiteral("text that is not UTF-8"));
    out = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    if (bytes.size() <= maxInternedLength && m_interned.size() < maxInterned)
        m_interned.emplace(std::string(bytes), out);
    return true;
}

bool HistoryHandler::optionalText(const Scalar &v, std::optional<QString> &out)
{
    if (v.type == Scalar::isNull) {
        out.reset();
        return true;
    }
    // Read into a local first, so `out` keeps its old value when the text is refused.
    QString value;
    if (!text(v, value))
        return false;
    out = std::move(value);
    return true;
}

bool HistoryHandler::date(const Scalar &v, QDateTime &out)
{
    if (v.type != Scalar::isString)
        return wrongType("a date", v);
    const auto parsed = parseHistoryDate(v.view(), &m_day);
    if (!parsed)
        return fail(
            QStringLiteral("\"%1\" is not a date in the expected form between the years 0000 and 9999")
                .arg(QString::fromUtf8(v.text, qsizetype(v.length))));
    out = *parsed;
    return true;
}

bool HistoryHandler::optionalDate(const Scalar &v, std::optional<QDateTime> &out)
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

bool HistoryHandler::uuid(const Scalar &v, QUuid &out)
{
    if (v.type != Scalar::isString)
        return wrongType("a UUID", v);
    const auto parsed = parseHistoryUuid(v.view());
    if (!parsed)
        return fail(
            QStringLiteral("\"%1\" is not a UUID").arg(QString::fromUtf8(v.text, qsizetype(v.length))));
    out = *parsed;
    return true;
}

bool HistoryHandler::number(const Scalar &v, double &out)
{
    if (v.type != Scalar::isNumber)
        return wrongType("a number", v);
    const auto parsed = parseHistoryNumber(v.view());
    // The reader has already checked that this has the form of a JSON number, so a missing result
    // is reported as a matter of size.
    if (!parsed)
        return fail(QStringLiteral("%1 is too large").arg(QString::fromUtf8(v.text, qsizetype(v.length))));
    out = parsed->value;
    return true;
}

// Placed before the conversion in an `&&`, so that a null gives the message "is null" and not one
// about a wrong type.
bool HistoryHandler::required(const Scalar &v)
{
    if (v.type == Scalar::isNull)
        return fail(QStringLiteral("is null"));
    return true;
}

// The text must match an entry of `texts`. An unknown one fails the archive instead of falling
// back to some default, and `out` stays as it was.
template <typename Enum, size_t N>
bool HistoryHandler::enumeration(const Scalar &v, Enum &out, const EnumText<Enum> (&texts)[N])
{
    if (v.type != Scalar::isString)
        return wrongType("a string", v);
    if (const auto value = enumFromText(texts, v.view())) {
        out = *value;
        return true;
    }
    return fail(QStringLiteral("unknown value \"%1\"").arg(QString::fromUtf8(v.text, qsizetype(v.length))));
}

bool HistoryHandler::rootValue(int key, const Scalar &v)
{
    if (!required(v))
        return false;
    // The other root members are lists and arrive through StartArray(), so a scalar is wrong for
    // them.
    if (key != rSchemaVersion)
        return wrongType("a list", v);
    if (v.type != Scalar::isNumber)
        return wrongType("an integer", v);
    const auto parsed = parseHistoryNumber(v.view());
    if (parsed && parsed->integer) {
        m_archive.schemaVersion = *parsed->integer;
    } else if (parsed && parsed->value == std::trunc(parsed->value) && std::fabs(parsed->value) < 9.0e18) {
        m_archive.schemaVersion = qint64(parsed->value);
    } else {
        return fail(QStringLiteral("expected an integer"));
    }
    return true;
}

// Stores one member of the current session. For the optional members, null writes the empty or
// default value instead of leaving the field alone, because a repeated key may have filled it
// already.
bool HistoryHandler::sessionValue(int key, const Scalar &v)
{
    Session &s = *m_session;
    switch (key) {
    case sId:
        return required(v) && uuid(v, s.id);
    case sType:
        return required(v) && enumeration(v, s.type, sessionTypeTexts);
    case sStatus:
        return required(v) && enumeration(v, s.status, sessionStatusTexts);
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
    case sVerdaleUID:
        return optionalText(v, s.verdaleUID);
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
            if (!enumeration(v, kind, modeKindTexts))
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
        // Real lists go through StartArray(). Of the scalars, only null is accepted here, and it
        // means an empty list.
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
    // A key added to the session table needs a case above. Without one it would be marked as seen
    // while its value is dropped.
    return true;
}

bool HistoryHandler::pauseValue(int key, const Scalar &v)
{
    if (key == pStart)
        return required(v) && date(v, m_pause->start);
    // Any key other than pStart is taken as the end, so a third key would need a test of its own.
    return optionalDate(v, m_pause->end);
}

bool HistoryHandler::distractionValue(int key, const Scalar &v)
{
    DistractionEvent &d = *m_distraction;
    switch (key) {
    case dId:
        return required(v) && uuid(v, d.id);
    case dSessionID:
        // Stored as read; it is not compared with the id of the session around it.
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

// Stores one member of the current link. The id, kind, title and start must have a value, while
// null clears any of the others.
bool HistoryHandler::linkValue(int key, const Scalar &v)
{
    SessionLink &l = *m_link;
    switch (key) {
    case lId:
        return required(v) && uuid(v, l.id);
    case lKind:
        return required(v) && enumeration(v, l.kind, linkKindTexts);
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
    case lUid:
        return optionalText(v, l.uid);
    }
    return true;
}

bool HistoryHandler::skipValue(int key, const Scalar &v)
{
    if (key == kId)
        return required(v) && uuid(v, m_skip->id);
    return required(v) && date(v, m_skip->timestamp);
}

bool HistoryHandler::wrongType(const char *expected, const Scalar &v)
{
    // Indexed by the scalar's type, so the order here has to follow the order of the type's
    // enumerators.
    static const char *const found[] = {"a string", "a number", "true or false", "null"};
    return fail(
        QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), QLatin1String(found[v.type])));
}

// Records why the archive is refused, with the path to the place, and returns false so that
// callers can pass the result straight on to the reader.
bool HistoryHandler::fail(const QString &why, bool withKey)
{
    // The first reason wins: it is the closest to the cause.
    if (!m_error.isEmpty())
        return false;
    // Built from the outermost frame inwards. For a bad member in the second pause of the third
    // session, the counts 3 and 2 give "sessions[2].pauseIntervals[1]", followed by a dot and the
    // member's name. In parseSessions() the index counts from the start of the run, not of the
    // file.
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
            // Only the innermost record adds its key. Further out, the list frames already name
            // the member that was entered.
            if (isLast && withKey && frame.key >= 0) {
                if (!path.isEmpty())
                    path += QLatin1Char('.');
                path += QLatin1String(keyName(*keysOf(frame.kind), frame.key));
            }
            break;
        }
    }
    m_error = path.isEmpty() ? why : path + QStringLiteral(": ") + why;
    return false;
}

} // namespace stillwick
