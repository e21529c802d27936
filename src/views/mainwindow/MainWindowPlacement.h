#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

namespace stillwick {

// Where the main window opens on a screen: the frame it was left with, or its default size
// centred, kept with its title bar and borders inside the screen's available area (less the
// desktop's panels); and a smallest size no larger than that area, so that a small screen (or
// a large scale) never gets a window it cannot hold.
namespace MainWindowPlacement {

struct Placement {
    QRect geometry; // the window's own rectangle, without the frame
    QSize minimumSize;

    bool operator==(const Placement &) const = default;
};

// `frame` is the decoration the window manager adds around the window's own rectangle.
Placement place(const std::optional<QRect> &saved, QSize defaultSize, QSize minimumSize,
                const QRect &available, const QMargins &frame);

} // namespace MainWindowPlacement
} // namespace stillwick
