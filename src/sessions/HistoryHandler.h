#pragma once

#include "sessions/EnumText.h"
#include "sessions/HistoryKeys.h"
#include "sessions/HistoryScalars.h"
#include "sessions/SessionArchive.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace stillwick {

// Reads one JSON text of the history format as it streams past, filling the records in place
// where they will stay; no tree is built. Any fault stops it with the reason, prefixed with
// where it is ("sessions[2].status: ..."). Used by HistoryDecoder, alone or once per run.
class HistoryHandler {
public:
    enum class Shape {
        document,    // a whole history: {"schemaVersion": ..., "sessions": [...], "skips": [...]}
        sessionList, // a bare list of sessions, cut out of a larger history
    };
    explicit HistoryHandler(Shape shape = Shape::document) : m_shape(shape) {}

    // Parses all of `text` (`size` bytes followed by a NUL) in place; false on any fault.
    bool parse(char *text, qsizetype size);

    SessionArchive &archive() { return m_archive; }
    const QString &error() const { return m_error; }

    // Notes how many sessions of a "sessions" list came before the one whose "{" is at byte
    // `offset` of the text.
    void markSessionAt(size_t offset) { m_markOffset = offset; }
    std::optional<qsizetype> sessionsBeforeMark() const { return m_sessionsBeforeMark; }
    // How many times the root's "sessions" list began (a repeated key begins it again).
    int sessionListsBegun() const { return m_sessionListsBegun; }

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

    const Shape m_shape;
    SessionArchive m_archive;
    QString m_error;
    FrameStack m_stack;
    int m_ignored = 0;
    // Keys point into the parsed text, which outlives the handler's use.
    std::unordered_map<std::string_view, QString> m_interned;
    HistoryDayCache m_day;
    int m_sessionListsBegun = 0;
    std::function<size_t()> m_tell; // the parser's position, while parse() runs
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
