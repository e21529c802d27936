#pragma once

#include <QString>

namespace stillwick::BrowserProcesses {

// The supported browser (its desktop-entry id) that runs from this executable, judged by its
// file name ("/usr/lib/chromium/chromium" is "chromium", "/opt/google/chrome/chrome" is
// "google-chrome"); empty for anything else.
QString browserIdForExecutable(const QString &path);

// Whether the id is one of the browsers above.
bool isKnownBrowser(const QString &browserId);

// The parent of a process (the browser that started a native-messaging host), read from the
// process table in `procRoot`; 0 when it cannot be read.
qint64 parentOf(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));
// The executable a process runs, as the process table tells it; empty when it cannot be read
// (a process of another user, one that has ended).
QString executableOf(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

// Whether a process of that browser runs as this user, read from the process table in
// `procRoot` (the real /proc unless a test gives its own).
bool isRunning(const QString &browserId, const QString &procRoot = QStringLiteral("/proc"));

} // namespace stillwick::BrowserProcesses
