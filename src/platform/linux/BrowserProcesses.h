#pragma once

#include <QString>

namespace stillwick::BrowserProcesses {

// The supported browser (its desktop-entry id) that runs from this executable, judged by its
// file name ("/usr/lib/chromium/chromium" is "chromium", "/opt/google/chrome/chrome" is
// "google-chrome"); empty for anything else.
QString browserIdForExecutable(const QString &path);

// Whether the id is one of the browsers above.
bool isKnownBrowser(const QString &browserId);

// Whether a process of that browser runs as this user, read from the process table in
// `procRoot` (the real /proc unless a test gives its own).
bool isRunning(const QString &browserId, const QString &procRoot = QStringLiteral("/proc"));

} // namespace stillwick::BrowserProcesses
