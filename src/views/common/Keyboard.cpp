/*
 * Installs the focus ring first, then the scrolling that follows the focus.
 */
#include "Keyboard.h"

#include "FocusRing.h"
#include "FocusScroll.h"

namespace stillwick::Keyboard {

void install()
{
    FocusRing::install();
    FocusScroll::install();
}

} // namespace stillwick::Keyboard
