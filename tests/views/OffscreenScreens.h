#pragma once

// The offscreen platform's screens, changed while the process runs as a display being plugged
// in or out, through the platform's own configuration call (a QPA interface, hence Qt's private
// headers).
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>
#include <qpa/qplatformnativeinterface.h>

namespace stillwick::test {

// A screen of the configuration, `width` and `height` in pixels, `pixelRatio` device pixels to each.
inline QJsonObject offscreenScreen(const QString &name, int x, int width, int height, qreal pixelRatio = 1)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("x"), x},
                       {QStringLiteral("y"), 0},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height},
                       {QStringLiteral("logicalDpi"), 96},
                       {QStringLiteral("logicalBaseDpi"), 96},
                       {QStringLiteral("dpr"), pixelRatio}};
}

// The platform's configuration now, to put back later.
inline QJsonObject offscreenConfiguration()
{
    // The platform hands its calls out as plain resources; they take the native interface.
    using Configuration = QJsonObject (*)(QPlatformNativeInterface *);
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto get = reinterpret_cast<Configuration>(native->nativeResourceForIntegration("configuration"));
    return get ? get(native) : QJsonObject();
}

inline void setOffscreenConfiguration(const QJsonObject &configuration)
{
    using SetConfiguration = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
    ASSERT_TRUE(set) << "the offscreen platform configures its screens";
    set(configuration, native);
}

// Gives the offscreen platform these screens.
inline void setOffscreenScreens(const QJsonArray &screens)
{
    setOffscreenConfiguration(QJsonObject{{QStringLiteral("screens"), screens}});
}

// One screen of this size (or of the size set later) for as long as it lives, then the screens
// from before.
class ScopedOffscreenScreen {
public:
    ScopedOffscreenScreen(int width, int height) { set(width, height); }
    ~ScopedOffscreenScreen() { setOffscreenConfiguration(m_before); }

    void set(int width, int height, qreal pixelRatio = 1)
    {
        // A new name each time: the platform updates a screen it already has only in part.
        static int count = 0;
        setOffscreenScreens(
            {offscreenScreen(QStringLiteral("SCOPED%1").arg(++count), 0, width, height, pixelRatio)});
    }

    ScopedOffscreenScreen(const ScopedOffscreenScreen &) = delete;
    ScopedOffscreenScreen &operator=(const ScopedOffscreenScreen &) = delete;

private:
    QJsonObject m_before = offscreenConfiguration();
};

} // namespace stillwick::test
