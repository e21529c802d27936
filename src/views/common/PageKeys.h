#pragma once

class QAbstractScrollArea;
class QKeyEvent;
class QWidget;

namespace stillwick {

// The keys that scroll a page: Page Up and Page Down by a screenful, Home and End to its ends.
// A page takes no focus of its own (see FocusRing), so they come to it from the control that has
// the focus when that control has no use for them. On the app's own forms they never change a
// value: a closed picker and a stepper set up with keepValue() pass them on to the page (a
// stepper's few digits need no Home and End), while a text field keeps Home and End for its
// caret. A page that cannot move that way any further leaves them to the page around it, as the
// timer screen around its modes. The rule is the forms': a widget of Qt's own elsewhere (the file
// dialog's pickers) keeps Qt's page keys.
namespace PageKeys {

// Whether the key is one of those, without a modifier.
bool scrollsPage(const QKeyEvent *key);
// Moves the page as the key asks; false when it cannot move that way (at its end, or it does not
// scroll at all).
bool scroll(QAbstractScrollArea *page, const QKeyEvent *key);
// The page a screen shows, for keys from the controls around it (a header's buttons): the
// outermost of its scroll areas on screen that scroll up and down, or null.
QAbstractScrollArea *pageOf(QWidget *screen);
// From now on the keys that come to the screen from its controls, those beside its page too
// (a header's or a dialog's buttons), scroll its page; its scroll areas, made by now, hand on
// what they cannot move.
void scrollFrom(QWidget *screen);
// A picker or a stepper of a form: from now on it leaves the page keys to the page around it (an
// editable picker keeps Home and End for its caret).
void keepValue(QWidget *control);

} // namespace PageKeys
} // namespace stillwick
