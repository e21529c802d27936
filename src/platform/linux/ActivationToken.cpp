#include "ActivationToken.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

namespace stillwick::ActivationToken {

QString fromEnvironment()
{
    // Launchers that know both give both the same value.
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return startupId.isEmpty() ? qEnvironmentVariable("XDG_ACTIVATION_TOKEN") : startupId;
}

quint32 userTime(const QString &startupId)
{
    const qsizetype marker = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (marker < 0)
        return 0;
    bool ok = false;
    const quint32 time = startupId.mid(marker + 5).toUInt(&ok);
    return ok ? time : 0;
}

void adopt(const QString &token)
{
    if (token.isEmpty() || !qGuiApp)
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        // Qt's Wayland activation takes the token from here at the next activation.
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        return;
    }
    if (platform != QLatin1String("xcb"))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    // Qt's xcb integration sets these for its own launch; these hooks set them again for a later
    // one. They are the plugin's own functions, handed out untyped.
    if (auto setStartupId = native->nativeResourceFunctionForIntegration("setstartupid")) {
        const QByteArray id = token.toUtf8();
        reinterpret_cast<void (*)(const char *)>(reinterpret_cast<QFunctionPointer>(setStartupId))(
            id.constData());
    }
    // The user's action time: a window manager that prevents focus stealing compares it with
    // the time of the user's last action elsewhere.
    const quint32 time = userTime(token);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (time == 0 || !screen)
        return;
    for (const char *name : {"setapptime", "setappusertime"}) {
        if (auto set = native->nativeResourceFunctionForScreen(name))
            reinterpret_cast<void (*)(QScreen *, quint32)>(reinterpret_cast<QFunctionPointer>(set))(screen,
                                                                                                    time);
    }
}

} // namespace stillwick::ActivationToken
