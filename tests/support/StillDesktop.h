#pragma once

#include "TestSupport.h"
#include "platform/linux/X11KeyboardActivity.h"

#include <QElapsedTimer>

namespace stillwick::test {

// Waits `seconds` with no key or pointer motion on the X server, by its own idle time, as a user
// who reads a window before using it: the app under test runs on the real clock, and reads the
// display's idle time, which no test moves by hand.
inline bool desktopStillFor(double seconds, int timeoutMs = 20000)
{
    X11KeyboardActivity display;
    QElapsedTimer waited;
    waited.start();
    return waitUntil(
        [&] {
            return waited.elapsed() >= qint64(seconds * 1000) &&
                   display.secondsSinceInput().value_or(0) >= seconds;
        },
        timeoutMs);
}

} // namespace stillwick::test
