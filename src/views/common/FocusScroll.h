#pragma once

namespace stillwick {

// Keeps the control the keyboard moved to in sight: each scroll area around it (a page, a row
// that scrolls sideways inside it) scrolls until the control and its focus ring show. A scroll
// area does so by itself only when Tab starts inside it, not for focus coming in from the
// sidebar, a dialog's buttons or the page around a row. The control is kept in sight while rows
// come and go around it, until the user moves the page themselves or next presses the mouse.
namespace FocusScroll {

// Follows the application's focus from now on; Keyboard::install() calls it.
void install();

} // namespace FocusScroll
} // namespace stillwick
