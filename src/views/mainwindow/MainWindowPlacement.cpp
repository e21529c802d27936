/*
 * Fits a window rectangle into a screen: place() settles the size first and then the position,
 * whose limits depend on that size.
 */
#include "MainWindowPlacement.h"

#include <QtGlobal>

namespace stillwick::MainWindowPlacement {

Placement place(const std::optional<QRect> &saved, QSize defaultSize, QSize minimumSize,
                const QRect &available, const QMargins &frame)
{
    const QRect inner = available.marginsRemoved(frame);
    const QSize room = inner.size().expandedTo(QSize(1, 1));
    const QSize smallest = minimumSize.boundedTo(room);
    const QSize size = (saved ? saved->size() : defaultSize).boundedTo(room).expandedTo(smallest);
    QPoint topLeft = saved ? saved->topLeft()
                           : QPoint(inner.left() + (room.width() - size.width()) / 2,
                                    inner.top() + (room.height() - size.height()) / 2);
    // As size never exceeds room, the upper limit stays at or above the lower, as qBound needs.
    // With inner.left() 0, room 1000 and width 400, a saved x of 900 becomes 600.
    topLeft.setX(qBound(inner.left(), topLeft.x(), inner.left() + room.width() - size.width()));
    topLeft.setY(qBound(inner.top(), topLeft.y(), inner.top() + room.height() - size.height()));
    return {QRect(topLeft, size), smallest};
}

} // namespace stillwick::MainWindowPlacement
