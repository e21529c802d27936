#include "PopoverPlacement.h"

#include <QtMath>
#include <algorithm>

namespace stillwick::PopoverPlacement {

QPoint fromDevicePixels(const QPoint &point, const QList<Screen> &screens)
{
    for (const Screen &screen : screens) {
        const QPoint corner = screen.geometry.topLeft();
        const QRect devicePixels(corner, screen.geometry.size() * screen.devicePixelRatio);
        if (devicePixels.contains(point)) {
            const QPoint offset = point - corner;
            return corner + QPoint(qFloor(offset.x() / screen.devicePixelRatio),
                                   qFloor(offset.y() / screen.devicePixelRatio));
        }
    }
    return point;
}

QRect anchor(const QRect &trayGeometry, const QPoint &trayPoint, const QPoint &cursor)
{
    if (trayGeometry.isValid() && !trayGeometry.isEmpty())
        return trayGeometry;
    return {trayPoint.isNull() ? cursor : trayPoint, QSize(1, 1)};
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
