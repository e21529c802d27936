#pragma once

#include "shell/OverlayRoute.h"

class QWidget;

namespace stillwick {

class AppModel;
class WindowManager;

// The view an overlay window hosts for a route: the wake prompt, the session-end prompt or
// the break overlay, each on the hub.
QWidget *makeOverlayContent(const OverlayRoute &route, AppModel &hub);

// Puts the full-screen prompts on the hub's overlay presenter: the views for its routes, and
// one window per screen on `windowManager`'s desktop. The app's entry calls it once, after
// building the hub; `windowManager` outlives the hub.
void installOverlayViews(AppModel &hub, WindowManager &windowManager);

} // namespace stillwick
