#pragma once

#include <QString>

namespace stillwick::ActivationToken {

// The token the desktop gave this launch to take the focus with: its activation token on
// Wayland, its startup id on X11, or empty. Read it before the QGuiApplication exists, which
// takes it out of the environment.
QString fromEnvironment();

// Lets the next window this process shows or activates take the focus with a token another
// process was given (a later launch, the notification server): the startup id and its user time
// on X11, the activation token on Wayland. An empty token changes nothing.
void adopt(const QString &token);

// The user time a startup id carries ("..._TIME<n>"), or 0 when it has none.
quint32 userTime(const QString &startupId);

} // namespace stillwick::ActivationToken
