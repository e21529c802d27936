#pragma once

#include "sessions/HistoryScalars.h"
#include "sessions/SessionArchive.h"

#include <QByteArray>
#include <QString>

namespace stillwick {

// Writes the text of the history format (see HistoryEncoder for the layout) into a raw
// growing buffer: the history can be tens of megabytes, so this is a plain memcpy writer
// rather than a JSON tree built first. One writer makes one run of sessions; the first run
// opens the document and the last one closes it, so runs written apart join into the whole.
class HistoryWriter {
public:
    HistoryWriter(const SessionArchive &archive, qsizetype from, qsizetype to);

    // Writes sessions [from, to) with whatever of the document comes before, between and after
    // them; false when a value cannot be written (error() says why).
    bool write();

    // The text written; empty after a failure.
    QByteArray take();
    const QString &error() const { return m_error; }

private:
    void session(const Session &s);
    void pause(const PauseInterval &pause);
    void distraction(const DistractionEvent &event);
    void link(const SessionLink &link);
    void skip(const SkipEvent &skip);
    template <typename T, typename Each> void list(int depth, const QList<T> &items, Each each);

    void raw(const char *text, size_t length);
    template <size_t N> void literal(const char (&text)[N]) { raw(text, N - 1); }
    void byte(char c);
    void newline(int depth);
    // `first` decides between the opening line and a ",\n" continuation.
    template <size_t N> void key(int depth, bool first, const char (&name)[N]);
    void enumeration(std::string_view text);
    void string(const QString &text);
    void uuid(const QUuid &id);
    void date(const QDateTime &instant);
    void number(double value);
    void integer(qint64 value);
    void boolean(bool value);
    void fail(const QString &why);

    char *reserve(size_t more);
    static char *escapeAscii(char *out, char c);
    void appendUtf8Tail(const QString &text, qsizetype from);

    const SessionArchive &m_archive;
    const qsizetype m_from, m_to;
    QByteArray m_buffer;
    qsizetype m_length = 0;
    QString m_error;
    HistoryDayCache m_day;
};

} // namespace stillwick
