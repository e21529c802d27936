#pragma once

#include <QString>

namespace stillwick::Paths {

inline constexpr const char *applicationId = "app.stillwick.Stillwick";

// $XDG_DATA_HOME/Stillwick: the history file and other application data.
QString applicationSupport();
// $XDG_CONFIG_HOME/Stillwick: one JSON file per defaults suite.
QString configFolder();
// $XDG_RUNTIME_DIR (or a private folder in the temp dir when unset): sockets and locks.
QString runtimeFolder();
// Where the installed app's own data lives (sounds, ...): $STILLWICK_DATA_DIR when set, next to
// the binary when run from a build tree, else the install prefix's share folder.
QString installedDataFolder();
// The folder holding the app's own desktop entry: $STILLWICK_APPLICATIONS_DIR when set,
// share/applications beside the binary when run from a build tree, else the install prefix's
// applications folder.
QString desktopEntryFolder();
// The companion browser extension's folder, which a browser loads it from.
QString browserExtensionFolder();
// The app's own desktop entry file.
QString desktopEntryPath();

} // namespace stillwick::Paths
