/*
 * Sorts the program's arguments into links, at most one command or developer probe, and the first
 * option nobody knows, and supplies the help and error texts. One pass over the arguments gathers
 * what was asked for; only after it is a single answer picked by rank, so the order of different
 * options on the line does not matter. Nothing is printed or run here: the caller acts on the
 * returned value.
 */
#include "CommandLine.h"

namespace stillwick {
namespace {

// Written by hand, apart from the branches in parse(): an option added or renamed there has to be
// changed here too.
const char *const helpLines =
    "Usage: stillwick [stillwick: link] [option]\n"
    "\n"
    "Stillwick runs focus sessions from the system tray. One runs per user: a later launch\n"
    "hands its link to it, or brings its window back.\n"
    "\n"
    "Options:\n"
    "  --help                          Print these options and exit.\n"
    "  --self-check                    Run the built-in checks: one line each, a summary,\n"
    "                                  exit status 0 or 1.\n"
    "  --diagnostics                   Print the Diagnostics screen's report, then exit.\n"
    "  --install-browser-hosts         Register Stillwick with the browsers found, for the\n"
    "                                  companion extension.\n"
    "  --remove-browser-hosts          Remove those registrations.\n"
    "\n"
    "Developer probes: one scripted exercise of the app, printed as it goes, then it quits.\n"
    "They and --diagnostics run only while no other Stillwick runs.\n"
    "  --demo-block <desktop-entry id> A 30-second focus session that blocks that application.\n"
    "  --demo-site-block <website>     A 30-second focus session that blocks that website;\n"
    "                                  prints the front application, the watched browser and\n"
    "                                  the blocked sites each second.\n"
    "  --demo-site                     Print each supported browser's extension access and\n"
    "                                  front tab.\n"
    "  --window-check                  Print the main window's report.\n"
    "  --demo-overlay end|break|wake   Show that full-screen prompt for 8 seconds.\n"
    "  --auth-listener                 Wait up to a minute for a planner sign-in callback and\n"
    "                                  say what it carried, never the secrets.\n";

const char *const unknownOptionLine = "stillwick: unknown option %1 (stillwick --help lists the options)\n";

// The toolkit's own options: it takes them, with one dash or two, before the app runs; the
// value comes next or after "=".
const QStringList toolkitOptionsWithValue =
    QStringLiteral(
        "platform platformpluginpath platformtheme plugin qwindowgeometry geometry qwindowicon icon "
        "qwindowtitle title session display name visual style stylesheet")
        .split(QLatin1Char(' '));
// Names stand without dashes, because toolkitValues() strips them before it looks here.
const QStringList toolkitFlags =
    QStringLiteral("reverse testability widgetcount dograb nograb qmljsdebugger").split(QLatin1Char(' '));

// How many arguments after `argument` a toolkit option takes (0 or 1); none when it is not one.
std::optional<int> toolkitValues(const QString &argument)
{
    // "--platform=offscreen" becomes "platform" with its value attached, so 0 more arguments are
    // taken; "-platform offscreen" gives 1.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool valueAttached = equals >= 0;
    if (valueAttached)
        name.truncate(equals);
    if (toolkitOptionsWithValue.contains(name))
        return valueAttached ? 0 : 1;
    if (toolkitFlags.contains(name))
        return 0;
    // Differs from 0: the caller goes on to treat the argument as unknown.
    return std::nullopt;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    bool help = false;
    bool selfCheck = false;
    // The first of the two host options wins: install followed by remove stays install.
    std::optional<Command> hosts;
    // Drops the program's own name, which would otherwise be taken for a link.
    const QStringList given = arguments.mid(1);
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString &argument = given.at(i);
        // Anything without a leading dash counts as a link, unchecked, even an empty argument.
        if (!argument.startsWith(QLatin1Char('-'))) {
            line.links.append(argument);
        } else if (argument == QLatin1String("--help")) {
            help = true;
        } else if (argument == QLatin1String("--self-check")) {
            selfCheck = true;
        } else if (argument == QLatin1String("--install-browser-hosts")) {
            hosts = hosts.value_or(Command::installBrowserHosts);
        } else if (argument == QLatin1String("--remove-browser-hosts")) {
            hosts = hosts.value_or(Command::removeBrowserHosts);
        } else if (const std::optional<bool> valued = DevFlags::takesValue(argument)) {
            // Without this step the value would be read as a link or as an option of its own. If
            // the value is missing at the end of the line, the index just passes the end and the
            // loop stops.
            if (*valued)
                ++i; // its value, whatever it is
        } else if (const std::optional<int> values = toolkitValues(argument)) {
            i += *values;
        } else if (!line.unknownOption) {
            // Only the first unknown option is kept, and reading goes on, so links and commands
            // after it still count.
            line.unknownOption = argument;
        }
    }
    // The self-check answers before anything else, whatever stands beside it.
    if (selfCheck)
        line.command = Command::selfCheck;
    else if (help)
        line.command = Command::help;
    else if (hosts)
        line.command = *hosts;
    else
        line.probe = DevFlags::match(arguments);
    // A probe is looked for only when no command was given, so the two are never set together.
    return line;
}

QString CommandLine::helpText()
{
    return QString::fromUtf8(helpLines);
}

QString CommandLine::unknownOptionText(const QString &option)
{
    return QString::fromUtf8(unknownOptionLine).arg(option);
}

} // namespace stillwick
