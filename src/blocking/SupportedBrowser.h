#pragma once

#include "platform/BrowserBridge.h"

#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

// A browser whose tabs Stillwick can read and close through its companion extension.
struct SupportedBrowser {
    // Which extension the browser runs: the Chromium one or the Firefox one.
    enum class Extension { chromium, firefox };

    QString bundleIdentifier; // the desktop-entry id; the key of every per-browser map
    QString name;             // shown to the user and written in log lines; unique in the table
    Extension extension = Extension::chromium;

    bool operator==(const SupportedBrowser &) const = default;

    // The supported browsers, in the order settings and diagnostics list them: the
    // Chromium-family browsers as their vendors' Linux packages name their desktop entries,
    // then Firefox as Debian (ESR) and Mozilla name it. Sandboxed packages (Flatpak, Snap)
    // are left out: their browsers cannot start our native-messaging host.
    static const QList<SupportedBrowser> &all();
    // The entry with exactly that id (case-sensitive), or nothing.
    static std::optional<SupportedBrowser> browser(const QString &bundleIdentifier);

    // The request that reads the front tab's address.
    BrowserRequest readRequest() const;
    // The request that closes the tab a read named, or blanks it when it is the last one.
    BrowserRequest closeRequest(const BrowserTab &tab) const;
};

} // namespace stillwick
