// Keys pressed on the desktop tests' X server as a person presses them, held a moment.
#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace stillwick::test {

// Presses `keys` ("alt+F4") with xdotool and lets them go `seconds` later, handling events
// meanwhile; true once let go. A window manager's key binding acts while its grab holds the
// keyboard, as it does for a person: xdotool's own press and release come too close together for
// it, and its grab ends before it acts.
inline bool holdKeys(const char *keys, double seconds = 0.3)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("keydown"), QString::fromLatin1(keys), QStringLiteral("sleep"),
                   QString::number(seconds), QStringLiteral("keyup"), QString::fromLatin1(keys)});
    return waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 10000) &&
           xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

} // namespace stillwick::test
