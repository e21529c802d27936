#pragma once

#include <QStringList>

namespace stillwick {

class AppModel;

// The developer launch probes ("--demo-overlay", "--window-check", ...): a recognised argument
// runs its probe, which ends the process itself, and the main window is not opened.
class DevFlags {
public:
    // True when an argument names a probe, which then runs. The probes belong to the developer
    // probes issue and are not built yet: until then nothing is recognised and every launch is
    // a normal one.
    static bool handle(const QStringList &arguments, AppModel &hub);
};

} // namespace stillwick
