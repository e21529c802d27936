#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace stillwick {

// Where the tray's popover opens: under its anchor when the anchor is in the top half of the
// screen, above it otherwise, centred on it across, and kept inside the screen's free area.
namespace PopoverPlacement {

// A screen as the app lays it out: its place in logical pixels, and device pixels per logical one.
struct Screen {
    QRect geometry;
    qreal devicePixelRatio = 1;
};

// A point in the desktop's device pixels (a tray's) in the app's logical ones: each screen keeps
// its top-left corner and is scaled from there. A point on no screen is taken as it is.
QPoint fromDevicePixels(const QPoint &point, const QList<Screen> &screens);
// The tray item's own geometry when the tray tells it, else a point at the place the tray gives
// for the click (logical pixels; (0, 0) for none), else a point at the cursor.
QRect anchor(const QRect &trayGeometry, const QPoint &trayPoint, const QPoint &cursor);
QRect place(const QRect &anchor, const QSize &size, const QRect &available);

} // namespace PopoverPlacement
} // namespace stillwick
