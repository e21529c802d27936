#pragma once

#include "Scenarios.h"

namespace stillwick::screenshots {

// The modes screen, the mode editor and the application picker.
QList<Screen> modesScreens();

} // namespace stillwick::screenshots
