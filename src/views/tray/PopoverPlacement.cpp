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
    const QPoint at = trayPoint.isNull() ? cursor : trayPoint;
    // Corner to corner: a size would be added to the point, which may be the last int.
    return {at, at};
}

QRect place(const QRect &anchor, const QSize &size, const QRect &available)
{
    const bool below = anchor.center().y() < available.center().y();
    // In 64 bits: a tray's point may lie at either end of the int range.
    qint64 x = qint64(anchor.center().x()) - size.width() / 2;
    qint64 y = below ? qint64(anchor.bottom()) + 1 : qint64(anchor.top()) - size.height();
    // Larger than the free area: its top-left corner stays in view.
    x = std::max(std::min(x, qint64(available.right()) + 1 - size.width()), qint64(available.left()));
    y = std::max(std::min(y, qint64(available.bottom()) + 1 - size.height()), qint64(available.top()));
    return {QPoint(int(x), int(y)), size};
}

} // namespace stillwick::PopoverPlacement
