#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace stillwick {

// Registers our native-messaging host with the user's browsers: one manifest per browser in
// its per-user folder, naming the `stillwick` binary and allowing only our extension.
class NativeHostInstaller {
public:
    struct Target {
        QString browser;        // shown to the user
        QString profileFolder;  // exists once the browser has run
        QString manifestFolder; // where the browser looks for host manifests
        QStringList commands;   // any of them on PATH also means the browser is installed
        bool firefox = false;
    };

    struct Outcome {
        enum class Result { written, removed, notFound, failed };
        QString browser;
        QString path;
        Result result = Result::notFound;
        QString error;
    };

    // Chromium, Chrome, Brave, Edge, Vivaldi and Opera under $XDG_CONFIG_HOME, then Firefox's
    // ~/.mozilla.
    static QList<Target> targets();
    // The manifest's text for a target: Chromium-family browsers allow our extension's origin,
    // Firefox our add-on id.
    static QJsonObject manifest(const Target &target, const QString &hostPath);
    // Writes the manifest for every browser found (its profile folder exists, or it is on PATH).
    static QList<Outcome> install(const QString &hostPath);
    // Removes every manifest of ours.
    static QList<Outcome> remove();

    // The app's commands "--install-browser-hosts" and "--remove-browser-hosts": prints what
    // was done and returns the exit status.
    static int runCommand(const QString &command, const QString &hostPath);
};

} // namespace stillwick
