#pragma once

#include "Scenarios.h"

namespace stillwick::screenshots {

// The session block: the ring, the chooser in the popover's and the prompts' styles, and the
// popover and the timer screen over a hub of the real services on fake seams.
QList<Screen> sessionScreens();

} // namespace stillwick::screenshots
