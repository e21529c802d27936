// The user's notes, in another application's window (tests/support/notes_window.py) that has the
// keyboard, for as long as it lives: where keys typed go while the app under test is behind.
#pragma once

#include "TestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QString>

namespace stillwick::test {

class NotesWindow {
public:
    NotesWindow()
    {
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(STILLWICK_NOTES_WINDOW)});
        if (!m_process.waitForReadyRead(10000))
            return;
        m_id = QString::fromLatin1(m_process.readLine().trimmed());
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_id});
        m_ready = waitUntil([] { return QApplication::activeWindow() == nullptr; });
    }
    ~NotesWindow()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    NotesWindow(const NotesWindow &) = delete;
    NotesWindow &operator=(const NotesWindow &) = delete;

    // Up, with the keyboard: none of the app's windows has it.
    bool ready() const { return m_ready; }
    // Its X window id, as xdotool names it.
    const QString &id() const { return m_id; }

private:
    QProcess m_process;
    QString m_id;
    bool m_ready = false;
};

} // namespace stillwick::test
