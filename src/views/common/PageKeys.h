#pragma once

class QAbstractScrollArea;
class QKeyEvent;
class QWidget;

namespace stillwick {

// The keys that scroll a page: Page Up and Page Down by a screenful, Home and End to its ends.
// A page takes no focus of its own (see FocusRing), so they come to it from the control that has
// the focus when that control has no use for them. They never change a value: a closed picker
// and a stepper pass them on to the page (a stepper's few digits need no Home and End), while a
// text field keeps Home and End for its caret. A page that cannot move that way any further leaves them to
// the page around it, as the timer screen around its modes.
namespace PageKeys {

// Follows the application's keys from now on; Theme::install() calls it.
void install();
// Whether the key is one of those, without a modifier.
bool scrollsPage(const QKeyEvent *key);
// Moves the page as the key asks; false when it cannot move that way (at its end, or it does not
// scroll at all).
bool scroll(QAbstractScrollArea *page, const QKeyEvent *key);
// The page a screen shows, for keys from the controls around it (a header's buttons): the
// outermost of its scroll areas on screen that scroll up and down, or null.
QAbstractScrollArea *pageOf(QWidget *screen);
// From now on the keys that come to the screen from its controls, those beside its page too
// (a header's or a dialog's buttons), scroll its page.
void scrollFrom(QWidget *screen);

} // namespace PageKeys
} // namespace stillwick
