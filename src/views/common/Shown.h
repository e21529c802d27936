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

// Shows one of two controls that take each other's place, the keyboard with them: hidden first,
// the one that had it would hand it on to the next control shown. The keyboard goes with them
// also in a window that does not have it now (a pause from the popover or a prompt), where the
// hidden one would keep it until the window comes back, and then hand it on.
inline void showInPlaceOf(QWidget *shown, QWidget *hidden)
{
    shown->show();
    if (hidden->window()->focusWidget() == hidden)
        shown->setFocus(Qt::OtherFocusReason);
    hidden->hide();
}

} // namespace stillwick
