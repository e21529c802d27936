#pragma once

#include "DevFlags.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace stillwick {

// What a launch's arguments ask for. The app's own options, the toolkit's (-platform xcb,
// -session <id> from the desktop's session restore, ...) and the links are told apart here;
// anything else that looks like an option is unknown.
struct CommandLine {
    enum class Command { run, help, selfCheck, installBrowserHosts, removeBrowserHosts };

    Command command = Command::run;
    // The developer probe a run starts.
    std::optional<DevFlags::Match> probe;
    // What a run opens, or hands to the Stillwick already running: every argument that is
    // neither an option nor an option's value.
    QStringList links;
    // The first unknown option; a launch that has one does nothing else. "--self-check" and
    // "--help" are still answered.
    std::optional<QString> unknownOption;

    bool operator==(const CommandLine &) const = default;

    // `arguments` has the program first. "--self-check" wins wherever it stands, then "--help",
    // then an unknown option, then the first browser-host command.
    static CommandLine parse(const QStringList &arguments);
    // The options, as "--help" prints them.
    static QString helpText();
    // What a launch with an unknown option says.
    static QString unknownOptionText(const QString &option);
};

} // namespace stillwick
