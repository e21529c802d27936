// The real binary launched as a user would: a later launch that hands its arguments over, the
// first, running instance whose log a test reads, and its main window on screen.
#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace stillwick::test {

// Launches the binary and waits for it to end: its exit code, or -1 when it did not end normally.
inline int launch(const QStringList &arguments)
{
    QProcess later;
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(QStringLiteral(STILLWICK_BINARY), arguments);
    if (!later.waitForFinished(15000)) {
        later.kill();
        later.waitForFinished();
        return -1;
    }
    return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
}

// The main window's X id while it is on screen, else nothing (xdotool). Its title is its
// screen's and the app's name ("Timer – Stillwick"); the popover's is the app's name alone.
inline QString visibleMainWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^.+ Stillwick$")});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// What xdotool prints for `arguments`, its first line.
inline QString xdotoolSays(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished(20000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Presses keys or types text in `window` (xdotool's "key ..." or "type ..."), as a person at the
// keyboard would, once the window manager has made it the active window and the X server has
// given it the keyboard: on a busy machine that can come after xdotool's own wait for the
// activation has given up, and the keys would go to another window or none.
inline bool pressInWindow(const QString &window, const QStringList &keysAndText, int timeoutMs = 30000)
{
    const bool focused = waitUntil(
        [&] {
            if (xdotoolSays({QStringLiteral("getactivewindow")}) == window &&
                xdotoolSays({QStringLiteral("getwindowfocus")}) == window)
                return true;
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
            return false;
        },
        timeoutMs);
    return focused && QProcess::execute(QStringLiteral("xdotool"), keysAndText) == 0;
}

// Owns the first instance; it is stopped when the test ends.
class FirstInstanceTest : public ::testing::Test {
protected:
    ~FirstInstanceTest() override
    {
        first.terminate();
        if (!first.waitForFinished(5000))
            first.kill();
        first.waitForFinished();
    }

    // Waits for the running app to log `text`.
    bool firstSays(const QString &text)
    {
        return waitUntil(
            [&] {
                log += QString::fromUtf8(first.readAllStandardError());
                return log.contains(text);
            },
            15000);
    }

    QProcess first;
    QString log;
};

} // namespace stillwick::test
