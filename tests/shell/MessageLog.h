/*
 * Collects Qt log messages for a test by replacing the process-wide message handler while one
 * object lives. Qt takes a plain function pointer, so the static handle() finds its object through
 * s_current. Messages are stored and not passed on to the previous handler, which the destructor
 * puts back. Keep one object alive at a time, since s_current holds just one.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace stillwick::test {

// Collects every log message while alive, with its category and level.
class MessageLog {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    MessageLog()
    {
        // Set before the handler is installed, so the first message already finds its object.
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    const QList<Message> &messages() const { return m_messages; }
    QStringList lines(const char *category) const
    {
        QStringList result;
        for (const Message &message : m_messages) {
            if (message.category == QLatin1String(category))
                result.append(message.text);
        }
        return result;
    }
    bool contains(const char *category, const char *text) const
    {
        // Matches a whole message, not a part of one.
        return lines(category).contains(QString::fromUtf8(text));
    }
    // Warnings and worse, as "category: text".
    QStringList problems() const
    {
        QStringList result;
        for (const Message &message : m_messages) {
            // The levels are named one by one because the enum does not rise with severity:
            // QtInfoMsg has a higher value than QtFatalMsg.
            if (message.type == QtWarningMsg || message.type == QtCriticalMsg || message.type == QtFatalMsg)
                result.append(message.category + QStringLiteral(": ") + message.text);
        }
        return result;
    }
    void clear() { m_messages.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current)
            s_current->m_messages.append(
                {type, QString::fromUtf8(context.category ? context.category : "default"), text});
    }
    static inline MessageLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<Message> m_messages;
};

} // namespace stillwick::test
