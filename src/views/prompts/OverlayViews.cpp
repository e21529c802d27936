#include "OverlayViews.h"

#include "BreakOverlayView.h"
#include "ScreenOverlayWindows.h"
#include "SessionEndPromptView.h"
#include "WakePromptView.h"
#include "shell/AppModel.h"
#include "shell/OverlayPresenter.h"
#include "views/session/SessionChoice.h"
#include "views/session/SessionChooserModel.h"

namespace stillwick {

QWidget *makeOverlayContent(const OverlayRoute &route, AppModel &hub,
                            const std::shared_ptr<SessionChoice> &choice)
{
    switch (route.type) {
    case OverlayRoute::Case::wake: {
        auto *view = new WakePromptView(new WakePromptModel(hub, route.pausedSessionID));
        view->chooser()->shareChoice(choice);
        return view;
    }
    case OverlayRoute::Case::sessionEnded: {
        auto *view = new SessionEndPromptView(new SessionEndPromptModel(hub, route.context));
        view->chooser()->shareChoice(choice);
        return view;
    }
    case OverlayRoute::Case::breakRunning:
        return new BreakOverlayView(new BreakOverlayModel(hub));
    }
    return new QWidget;
}

void installOverlayViews(AppModel &hub, WindowManager &windowManager)
{
    // One window per screen, each with a view of its own: what is chosen on one screen is what
    // Start starts on any of them, never a choice each. The choice lasts as long as the prompt,
    // through the windows made anew for screens that come and go; a prompt brought up again,
    // even the same one, starts from its suggestion.
    auto choice = std::make_shared<std::shared_ptr<SessionChoice>>(std::make_shared<SessionChoice>());
    QObject::connect(&hub.overlay(), &OverlayPresenter::routeChanged, &hub.overlay(),
                     [choice] { *choice = std::make_shared<SessionChoice>(); });
    hub.setOverlayContentFactory([choice](const OverlayRoute &route, AppModel &model) {
        return makeOverlayContent(route, model, *choice);
    });
    hub.overlay().setWindows(std::make_unique<ScreenOverlayWindows>(windowManager));
}

} // namespace stillwick
