// The desktop tests' window manager stopped for a while, as one busy or stalled.
#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <csignal>

namespace stillwick::test {

// The window manager (the openbox of tests/support/run-with-x11) stopped for as long as this
// lives, as one busy or stalled: it maps and focuses nothing until it goes on.
class StalledWindowManager {
public:
    StalledWindowManager() : m_pid(qEnvironmentVariableIntValue("STILLWICK_X11_WM_PID"))
    {
        m_stalled = m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0 && waitUntil([this] { return state() == 'T'; });
    }
    ~StalledWindowManager()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    StalledWindowManager(const StalledWindowManager &) = delete;
    StalledWindowManager &operator=(const StalledWindowManager &) = delete;

    bool isStalled() const { return m_stalled; }
    qint64 pid() const { return m_pid; }

private:
    // The process's state as /proc tells it: 'T' once stopped.
    char state() const
    {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(m_pid));
        const qsizetype end = stat.lastIndexOf(')');
        return end >= 0 && end + 2 < stat.size() ? stat.at(end + 2) : '?';
    }

    qint64 m_pid;
    bool m_stalled = false;
};

} // namespace stillwick::test
