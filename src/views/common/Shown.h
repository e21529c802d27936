#pragma once

#include <QWidget>

namespace stillwick {

// Shows or hides a part of a view. A part without a parent yet is only ever hidden here:
// showing it would open it as a window of its own.
inline void setShown(QWidget *widget, bool shown)
{
    if (!shown)
        widget->hide();
    else if (widget->parentWidget())
        widget->show();
}

} // namespace stillwick
