#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

// The main window's screens by their stored raw values. The selected one is kept under
// "mainWindowScreen" in the standard preferences; a caller that wants a screen writes its raw
// value there before it asks for the window.
namespace MainWindowScreen {

inline constexpr const char *key = "mainWindowScreen";

enum class Screen { timer, verdale, stats, history, modes, settings, diagnostics };

// In sidebar order.
QList<Screen> all();
QString rawValue(Screen screen);
// Exactly the seven raw values, compared case-sensitively.
std::optional<Screen> fromRawValue(const QString &raw);
// The screen a stored value selects: the timer for none and for anything that names no screen.
Screen selected(const std::optional<QString> &stored);

// The sidebar's label and symbol of a screen.
QString title(Screen screen);
QString symbolName(Screen screen);
// The window's title while the screen shows: the screen's label, then the app's name.
QString windowTitle(Screen screen);

// The sidebar's titled groups, in order, and their screens in order.
enum class Group { focus, review, setup };
QList<Group> groups();
QString title(Group group);
QList<Screen> screens(Group group);

} // namespace MainWindowScreen
} // namespace stillwick
