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

// Whether the keyboard is on `part` or inside it in its window, whether or not that window has the
// keys now: a pause from the popover or a prompt changes a window that has not.
inline bool holdsKeyboard(const QWidget *part)
{
    const QWidget *focus = part->window()->focusWidget();
    return focus && (focus == part || part->isAncestorOf(focus));
}

// Shows one of two controls that take each other's place, the keyboard with them (to `heir` in
// `shown` when that is a row around the control): hidden first, the one that had it would hand
// it on to the next control shown, or, in a window without the keys, keep it unseen until the
// window comes back and then hand it on.
inline void showInPlaceOf(QWidget *shown, QWidget *hidden, QWidget *heir = nullptr)
{
    shown->show();
    if (holdsKeyboard(hidden))
        (heir ? heir : shown)->setFocus(Qt::OtherFocusReason);
    hidden->hide();
}

// Hides a part of a view, the keyboard in it going first to `heir` where that shows: hidden with
// the part, it would go on to the next control shown, or stay unseen in a window without the keys.
inline void hideKeepingKeyboard(QWidget *part, QWidget *heir)
{
    if (heir && heir->isVisibleTo(heir->window()) && holdsKeyboard(part))
        heir->setFocus(Qt::OtherFocusReason);
    part->hide();
}

} // namespace stillwick
