#include "OverlayViews.h"

#include "BreakOverlayView.h"
#include "ScreenOverlayWindows.h"
#include "SessionEndPromptView.h"
#include "WakePromptView.h"
#include "shell/AppModel.h"
#include "shell/OverlayPresenter.h"

namespace stillwick {

QWidget *makeOverlayContent(const OverlayRoute &route, AppModel &hub)
{
    switch (route.type) {
    case OverlayRoute::Case::wake:
        return new WakePromptView(new WakePromptModel(hub, route.pausedSessionID));
    case OverlayRoute::Case::sessionEnded:
        return new SessionEndPromptView(new SessionEndPromptModel(hub, route.context));
    case OverlayRoute::Case::breakRunning:
        return new BreakOverlayView(new BreakOverlayModel(hub));
    }
    return new QWidget;
}

void installOverlayViews(AppModel &hub, WindowManager &windowManager)
{
    hub.setOverlayContentFactory(&makeOverlayContent);
    hub.overlay().setWindows(std::make_unique<ScreenOverlayWindows>(windowManager));
}

} // namespace stillwick
