#include "PopoverPlacement.h"

#include <algorithm>

namespace stillwick::PopoverPlacement {

QRect anchor(const QRect &trayGeometry, const QPoint &cursor)
{
    if (trayGeometry.isValid() && !trayGeometry.isEmpty())
        return trayGeometry;
    return {cursor, QSize(1, 1)};
}

QRect place(const QRect &anchor, const QSize &size, const QRect &available)
{
    const bool below = anchor.center().y() < available.center().y();
    int x = anchor.center().x() - size.width() / 2;
    int y = below ? anchor.bottom() + 1 : anchor.top() - size.height();
    // Larger than the free area: its top-left corner stays in view.
    x = std::max(std::min(x, available.right() + 1 - size.width()), available.left());
    y = std::max(std::min(y, available.bottom() + 1 - size.height()), available.top());
    return {QPoint(x, y), size};
}

} // namespace stillwick::PopoverPlacement
