/*
 * Records the text of log messages from one Qt category by putting its own message handler in
 * place for the object's lifetime. The static handler finds the instance through s_current, and
 * destruction puts the earlier handler back.
 */
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace stillwick::test {

// Collects the messages of one logging category while alive.
class LogCapture {
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &line) const { return m_lines.contains(line); }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && context.category && qstrcmp(context.category, s_current->m_category) == 0)
            s_current->m_lines.append(message);
    }
    static inline LogCapture *s_current = nullptr;
    // Only the pointer is kept, so the string must outlive the capture; a literal does.
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace stillwick::test
