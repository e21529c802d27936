#pragma once

#include "platform/Result.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace stillwick {

class AppModel;
class MainWindowController;

// The developer launch probes: a recognised argument runs a short scripted exercise of one part
// of the real app, which prints what it sees on standard output and then asks the app to quit;
// the main window is then not opened. At most one probe runs, once per process. What it
// starts runs after the launch has returned to the event loop; a session it starts is ended as
// it quits, or as the app quits under it. One that would start a session while the history holds
// one to bring back does not run: its start would end that session.
class DevFlags {
public:
    enum class Probe {
        demoBlock,
        demoSiteBlock,
        authListener,
        diagnostics,
        demoSite,
        windowCheck,
        demoOverlay
    };
    struct Match {
        Probe probe;
        QString value; // for the probes that take one
        bool operator==(const Match &) const = default;
    };
    // What a probe drives besides the hub.
    struct App {
        AppModel &hub;
        MainWindowController &windows;
        // The app's own quit request; false (and nothing happens) while an overlay is up.
        std::function<bool()> requestQuit;
    };

    // Switches standard output to unbuffered writing, then starts the probe the arguments
    // (the program first) name; true when one was recognised. A probe that would start a
    // session while there is one (brought back from the history) does nothing and fails.
    static Result<bool> handle(const QStringList &arguments, const App &app);

    // The probe the arguments name, in the fixed order of precedence. An argument that takes a
    // value counts only at its first occurrence and only when something follows it.
    static std::optional<Match> match(const QStringList &arguments);
    // Whether the probe option `argument` takes a value; none when it names no probe.
    static std::optional<bool> takesValue(const QString &argument);
    // "front=<id> watching=<browser> sites=[\"a\", \"b\"]", with "-" for none.
    static QString statusLine(const std::optional<QString> &front, const std::optional<QString> &watching,
                              const QStringList &sites);
    // What a sign-in callback carried, without its secrets: whether the state and the refresh
    // token came and look right, and the e-mail.
    static QString callbackLine(const QString &state, const QString &refreshToken,
                                const std::optional<QString> &email);
};

} // namespace stillwick
