/*
 * Lists the main window's screens and converts them to and from their stored text. rawValue() is
 * the only table: fromRawValue() searches it over all(), so a screen left out of all() could not
 * be read back.
 */
#include "MainWindowScreen.h"

namespace stillwick::MainWindowScreen {

QList<Screen> all()
{
    return {Screen::timer, Screen::verdale,  Screen::stats,      Screen::history,
            Screen::modes, Screen::settings, Screen::diagnostics};
}

QString rawValue(Screen screen)
{
    // Without a default label, compilers can warn when a new screen has no case.
    switch (screen) {
    case Screen::timer:
        return QStringLiteral("timer");
    case Screen::verdale:
        return QStringLiteral("verdale");
    case Screen::stats:
        return QStringLiteral("stats");
    case Screen::history:
        return QStringLiteral("history");
    case Screen::modes:
        return QStringLiteral("modes");
    case Screen::settings:
        return QStringLiteral("settings");
    case Screen::diagnostics:
        return QStringLiteral("diagnostics");
    }
    return QStringLiteral("timer");
}

std::optional<Screen> fromRawValue(const QString &raw)
{
    for (Screen screen : all()) {
        if (rawValue(screen) == raw)
            return screen;
    }
    return std::nullopt;
}

Screen selected(const std::optional<QString> &stored)
{
    if (!stored)
        return Screen::timer;
    // The match is exact: "history" selects that screen, while "History" falls back to the timer.
    return fromRawValue(*stored).value_or(Screen::timer);
}

} // namespace stillwick::MainWindowScreen
