#pragma once

#include "sessions/EnumText.h"
#include "sessions/HistoryKeys.h"
#include "sessions/HistoryScalars.h"
#include "sessions/SessionArchive.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace stillwick {

// Reads JSON text of the history format as it streams past, filling the records in place
// where they will stay; no tree is built and the text is only read. Any fault stops it with the
// reason, prefixed with where it is ("sessions[2].status: ..."). Used by HistoryDecoder, alone
// or once per run of a large file. Each parse...() is called at most once per handler.
class HistoryHandler {
public:
    // A whole history: {"schemaVersion": ..., "sessions": [...], "skips": [...]}. `text` is
    // followed by a NUL at text[size] (as a QByteArray's is).
    bool parseDocument(const char *text, qsizetype size);
    // The same without the bytes [skipFrom, skipTo): the parser, on reaching `skipFrom` right
    // after a value, goes on at `skipTo`, which must hold what `skipFrom` holds (", {" of the
    // next session, in our own layout). Whether the leap happened at all: skipped().
    bool parseDocumentWithout(const char *text, qsizetype size, qsizetype skipFrom, qsizetype skipTo);
    // Sessions as they stand inside a sessions list, separated by commas: from `begin` up to
    // `end`, where the last one's "}" is. The NUL after the whole text bounds the parser.
    bool parseSessions(const char *begin, const char *end);

    SessionArchive &archive() { return m_archive; }
    const QString &error() const { return m_error; }

    // Notes how many sessions of the root "sessions" list came before the one whose "{" is at
    // byte `offset` of the text.
    void markSessionAt(size_t offset) { m_markOffset = offset; }
    std::optional<qsizetype> sessionsBeforeMark() const { return m_sessionsBeforeMark; }
    // How many times the root's "sessions" list began (a repeated key begins it again).
    int sessionListsBegun() const { return m_sessionListsBegun; }
    bool skipped() const { return m_skipped; }

    // The parser's events.
    bool Null();
    bool Bool(bool b);
    // Numbers arrive as their text (RawNumber), read exactly by parseHistoryNumber when a
    // member wants them; the parser's own conversions are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(qint64) { return false; }
    bool Uint64(quint64) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char *text, unsigned length, bool);
    bool String(const char *text, unsigned length, bool);
    bool Key(const char *name, unsigned length, bool);
    bool StartObject();
    bool EndObject(unsigned);
    bool StartArray();
    bool EndArray(unsigned);

private:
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
        void push_back(const Frame &frame);
        void pop_back() { --m_size; }

    private:
        std::array<Frame, 6> m_frames{};
        size_t m_size = 0;
    };

    // A scalar as the parser hands it over; a number stays text until a member reads it.
    struct Scalar {
        enum Type { isString, isNumber, isBoolean, isNull } type;
        const char *text = nullptr;
        size_t length = 0;
        bool flag = false;
        std::string_view view() const { return {text, length}; }
    };

    bool ignoreDeeper();
    template <typename Reset> bool beginElement(Kind kind, Reset reset);
    bool requireAll(quint32 seen, const historykeys::RecordKeys &keys);
    bool scalar(const Scalar &value);

    // Typed readers. Each returns false after recording why.
    bool text(const Scalar &v, QString &out);
    bool optionalText(const Scalar &v, std::optional<QString> &out);
    bool date(const Scalar &v, QDateTime &out);
    bool optionalDate(const Scalar &v, std::optional<QDateTime> &out);
    bool uuid(const Scalar &v, QUuid &out);
    bool number(const Scalar &v, double &out);
    bool required(const Scalar &v);
    template <typename Enum, size_t N>
    bool enumeration(const Scalar &v, Enum &out, const EnumText<Enum> (&texts)[N]);

    bool rootValue(int key, const Scalar &v);
    bool sessionValue(int key, const Scalar &v);
    bool pauseValue(int key, const Scalar &v);
    bool distractionValue(int key, const Scalar &v);
    bool linkValue(int key, const Scalar &v);
    bool skipValue(int key, const Scalar &v);

    bool wrongType(const char *expected, const Scalar &v);
    bool fail(const QString &why, bool withKey = true);
    static const historykeys::RecordKeys *keysOf(Kind kind);

    template <typename Stream> bool parse(Stream &stream, qsizetype size);

    // Hashes text looked up by view, so interning needs no copy to look.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    SessionArchive m_archive;
    QString m_error;
    FrameStack m_stack;
    int m_ignored = 0;
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> m_interned;
    HistoryDayCache m_day;
    int m_sessionListsBegun = 0;
    std::function<size_t()> m_tell; // the parser's position, while a parse runs
    bool m_skipped = false;
    std::optional<size_t> m_markOffset;
    std::optional<qsizetype> m_sessionsBeforeMark;
    // The records being read, filled in place where they will stay.
    Session *m_session = nullptr;
    PauseInterval *m_pause = nullptr;
    DistractionEvent *m_distraction = nullptr;
    SessionLink *m_link = nullptr;
    SkipEvent *m_skip = nullptr;
};

} // namespace stillwick
