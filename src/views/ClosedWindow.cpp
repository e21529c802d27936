#include "ClosedWindow.h"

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

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace stillwick::ClosedWindow
