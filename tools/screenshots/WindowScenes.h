#pragma once

#include "Scenarios.h"

namespace stillwick::screenshots {

// The Settings screen section by section, and the main window with its sidebar and session
// bar, over a hub of the real services on fake seams.
QList<Screen> windowScreens();
QList<Scenario> windowScenarios();

} // namespace stillwick::screenshots
