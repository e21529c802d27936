/*
 * Installs a Qt message handler for the lifetime of one object and keeps the matching lines in
 * memory for a test to query. The static handler finds the live object through s_current, so only
 * one capture may exist at a time. While it lives, no message is passed on to the previous
 * handler; the destructor puts that one back.
 */
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace stillwick::test {

// Collects the log lines of the "stillwick.*" categories while it lives.
class LogCapture {
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    // "category level: message", for example "stillwick.session info: resumed".
    QStringList lines() const
    {
        QMutexLocker locker(&m_lock);
        return m_lines;
    }
    bool contains(const QString &line) const { return lines().contains(line); }
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_lines.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (!s_current || !context.category || !QByteArray(context.category).startsWith("stillwick."))
            return;
        // Indexed by QtMsgType, whose values do not follow severity: info is 4, so it stands after
        // fatal.
        static const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};
        QMutexLocker locker(&s_current->m_lock);
        s_current->m_lines.append(QString::fromUtf8(context.category) + QLatin1Char(' ') +
                                  QLatin1String(levels[type]) + QStringLiteral(": ") + message);
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_lines;
};

} // namespace stillwick::test
