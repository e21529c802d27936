/*
 * Fixed tables turn a screen into its raw value, label, symbol and group, and a stored string back
 * into its screen. The way back searches all() through rawValue(), so the two directions cannot
 * drift apart. The sidebar order is written twice, in all() and in groups() with screens(), and
 * both have to change together when a screen is added or moved.
 */
#include "MainWindowScreen.h"

namespace stillwick::MainWindowScreen {

QList<Screen> all()
{
    // fromRawValue() searches this list: a screen left out here could be stored but not found
    // again.
    return {Screen::timer, Screen::verdale,  Screen::stats,      Screen::history,
            Screen::modes, Screen::settings, Screen::diagnostics};
}

QString rawValue(Screen screen)
{
    // With no default case, a compiler can warn when a new screen has no raw value here.
    switch (screen) {
    case Screen::timer:
        // These strings outlive a run in the preferences; after a change to one, the value stored
        // before selects the timer.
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
    // Reached only with a number outside the enum; it still yields a raw value that reads back as
    // a screen.
    return QStringLiteral("timer");
}

std::optional<Screen> fromRawValue(const QString &raw)
{
    // "stats" matches at the third screen; "Stats" matches none and gives nullopt.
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
    return fromRawValue(*stored).value_or(Screen::timer);
}

QString title(Screen screen)
{
    switch (screen) {
    case Screen::timer:
        return QStringLiteral("Timer");
    case Screen::verdale:
        return QStringLiteral("Verdale");
    case Screen::stats:
        return QStringLiteral("Stats");
    case Screen::history:
        return QStringLiteral("History");
    case Screen::modes:
        return QStringLiteral("Modes");
    case Screen::settings:
        return QStringLiteral("Settings");
    case Screen::diagnostics:
        return QStringLiteral("Diagnostics");
    }
    return {};
}

QString symbolName(Screen screen)
{
    switch (screen) {
    case Screen::timer:
        return QStringLiteral("timer");
    case Screen::verdale:
        return QStringLiteral("link");
    case Screen::stats:
        return QStringLiteral("chart.bar");
    case Screen::history:
        return QStringLiteral("list.bullet");
    case Screen::modes:
        return QStringLiteral("square.grid.2x2");
    case Screen::settings:
        return QStringLiteral("gearshape");
    case Screen::diagnostics:
        return QStringLiteral("stethoscope");
    }
    return {};
}

QString windowTitle(Screen screen)
{
    // The stats screen gives "Stats – Stillwick", with an en dash.
    return title(screen) + QStringLiteral(" \u2013 Stillwick");
}

QList<Group> groups()
{
    return {Group::focus, Group::review, Group::setup};
}

QString title(Group group)
{
    switch (group) {
    case Group::focus:
        return QStringLiteral("Focus");
    case Group::review:
        return QStringLiteral("Review");
    case Group::setup:
        return QStringLiteral("Setup");
    }
    return {};
}

QList<Screen> screens(Group group)
{
    // Read in the order of groups(), these lists give the same seven screens as all(), each once.
    switch (group) {
    case Group::focus:
        return {Screen::timer, Screen::verdale};
    case Group::review:
        return {Screen::stats, Screen::history};
    case Group::setup:
        return {Screen::modes, Screen::settings, Screen::diagnostics};
    }
    return {};
}

} // namespace stillwick::MainWindowScreen
