#pragma once

#include <QStringList>

namespace stillwick {

class AppModel;

// The developer launch probes ("--demo-overlay", "--window-check", ...): a recognised argument
// runs its probe, which ends the process itself, and the main window is not opened.
class DevFlags {
public:
    // True when an argument names a probe, which then runs. No probe is built yet, so nothing
    // is recognised and a normal launch follows.
    static bool handle(const QStringList &arguments, AppModel &hub);
};

} // namespace stillwick
