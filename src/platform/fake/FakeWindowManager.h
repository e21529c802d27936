#pragma once

#include "platform/WindowManager.h"

#include <QList>

namespace stillwick {

// A window system whose compositor a test switches on and off, recording the windows it was
// asked about; the window with the focus is the one a test names.
class FakeWindowManager final : public WindowManager {
public:
    bool isCompositing() const override { return compositing; }
    void showOnEveryWorkspace(quintptr window) override { everyWorkspace.append(window); }
    void activate(quintptr window) override { activated.append(window); }
    bool hasFocus(quintptr window) const override { return window && window == focused; }

    bool compositing = false;
    QList<quintptr> everyWorkspace;
    QList<quintptr> activated;
    quintptr focused = 0;
};

} // namespace stillwick
