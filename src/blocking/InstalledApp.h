#pragma once

#include <QString>

namespace stillwick {

// An installed application as the picker offers it.
struct InstalledApp {
    QString bundleIdentifier; // the desktop-entry id; the key of a mode's application lists
    QString name;
    QString path; // the desktop entry file

    bool operator==(const InstalledApp &) const = default;
};

} // namespace stillwick
