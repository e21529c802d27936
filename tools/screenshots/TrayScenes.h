#pragma once

#include "Scenarios.h"

namespace stillwick::screenshots {

// The tray item's label as panels show it, idle, running, paused and past an hour.
QList<Screen> trayScreens();

} // namespace stillwick::screenshots
