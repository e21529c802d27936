/*
 * Decides when a closed window may be released, defers that release, and returns freed heap memory
 * where glibc is in use.
 */
#include "ClosedWindow.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace stillwick::ClosedWindow {

bool mayRelease(const QWidget &window)
{
    if (window.isVisible() || !window.windowHandle())
        return false;
    const QList<QWidget *> children = window.findChildren<QWidget *>();
    return std::none_of(children.begin(), children.end(),
                        [](const QWidget *child) { return child->isWindow() && child->isVisible(); });
}

void releaseWhenClosed(QWidget &window, std::function<void()> release)
{
    // Runs once control is back in the event loop. A window shown again by then is kept, and one
    // already destroyed cancels the call.
    QTimer::singleShot(0, &window, [&window, release = std::move(release)] {
        if (mayRelease(window))
            release();
    });
}

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace stillwick::ClosedWindow
