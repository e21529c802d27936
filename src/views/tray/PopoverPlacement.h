#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace stillwick {

// Where the tray's popover opens: under its anchor when the anchor is in the top half of the
// screen, above it otherwise, centred on it across, and kept inside the screen's free area.
namespace PopoverPlacement {

// The tray item's own geometry when the tray tells it, else a point at the cursor.
QRect anchor(const QRect &trayGeometry, const QPoint &cursor);
QRect place(const QRect &anchor, const QSize &size, const QRect &available);

} // namespace PopoverPlacement
} // namespace stillwick
