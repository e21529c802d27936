#pragma once

#include "shell/OverlayRoute.h"

#include <memory>

class QWidget;

namespace stillwick {

class AppModel;
class SessionChoice;
class WindowManager;

// The view an overlay window hosts for a route: the wake prompt, the session-end prompt or
// the break overlay, each on the hub. A prompt's chooser stands on `choice` when one is given.
QWidget *makeOverlayContent(const OverlayRoute &route, AppModel &hub,
                            const std::shared_ptr<SessionChoice> &choice = nullptr);

// Puts the full-screen prompts on the hub's overlay presenter: the views for its routes, and
// one window per screen on `windowManager`'s desktop, the prompts of one route sharing one choice. The app's
// entry calls it once, after building the hub; `windowManager` outlives the hub.
void installOverlayViews(AppModel &hub, WindowManager &windowManager);

} // namespace stillwick
