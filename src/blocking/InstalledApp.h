#pragma once

#include <QString>

namespace stillwick {

// An installed application as the picker offers it.
struct InstalledApp {
    QString bundleIdentifier; // the desktop-entry id; the key of a mode's application lists
    QString name;
    QString path; // the desktop entry file
    QString icon; // the entry's icon: a theme name or an image's path; may be empty

    bool operator==(const InstalledApp &) const = default;
};

} // namespace stillwick
