#pragma once

#include "platform/WindowManager.h"

#include <QList>

namespace stillwick {

// A window system whose compositor a test switches on and off, recording the windows it was
// asked about.
class FakeWindowManager final : public WindowManager {
public:
    bool isCompositing() const override { return compositing; }
    void showOnEveryWorkspace(quintptr window) override { everyWorkspace.append(window); }
    void activate(quintptr window) override { activated.append(window); }

    bool compositing = false;
    QList<quintptr> everyWorkspace;
    QList<quintptr> activated;
};

} // namespace stillwick
