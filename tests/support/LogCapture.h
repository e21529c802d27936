#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace stillwick::test {

// Collects the log lines of our categories ("stillwick.*"), or of one category, or (with
// everyCategory) of every category, Qt's own included, while it lives.
// Thread-safe: services log from worker threads too.
class LogCapture {
public:
    static constexpr const char *everyCategory = "*";

    explicit LogCapture(const char *category = nullptr) : m_category(category)
    {
        m_previousCapture = s_current;
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = m_previousCapture;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // "category level: message", for example "stillwick.session info: resumed".
    QStringList lines() const
    {
        QMutexLocker locker(&m_lock);
        return m_lines;
    }
    // The messages alone, in the same order.
    QStringList messages() const
    {
        QMutexLocker locker(&m_lock);
        return m_messages;
    }
    // Whether a whole line was logged.
    bool contains(const QString &line) const { return lines().contains(line); }
    // The lines of warnings and worse.
    QStringList problems() const
    {
        QStringList result;
        for (const QString &line : lines()) {
            const QString head = line.section(QStringLiteral(": "), 0, 0);
            if (head.endsWith(QLatin1String(" warning")) || head.endsWith(QLatin1String(" critical")) ||
                head.endsWith(QLatin1String(" fatal")))
                result.append(line);
        }
        return result;
    }
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_lines.clear();
        m_messages.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *capture = s_current;
        if (!capture)
            return;
        const QByteArray category(context.category ? context.category : "default");
        const bool every = capture->m_category && qstrcmp(capture->m_category, everyCategory) == 0;
        if (!every &&
            (capture->m_category ? category != capture->m_category : !category.startsWith("stillwick.")))
            return;
        static const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};
        QMutexLocker locker(&capture->m_lock);
        capture->m_lines.append(QString::fromUtf8(category) + QLatin1Char(' ') + QLatin1String(levels[type]) +
                                QStringLiteral(": ") + message);
        capture->m_messages.append(message);
    }

    static inline LogCapture *s_current = nullptr;
    const char *m_category;
    LogCapture *m_previousCapture = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_lines;
    QStringList m_messages;
};

} // namespace stillwick::test
