#include "ClosedWindow.h"

#include <QWidget>
#include <algorithm>

namespace stillwick::ClosedWindow {

bool mayRelease(const QWidget &window)
{
    if (window.isVisible() || !window.windowHandle())
        return false;
    const QList<QWidget *> children = window.findChildren<QWidget *>();
    return std::none_of(children.begin(), children.end(),
                        [](const QWidget *child) { return child->isWindow() && child->isVisible(); });
}

} // namespace stillwick::ClosedWindow
