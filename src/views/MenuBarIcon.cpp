/*
 * Loads the tray artwork with its denser variants into one mask icon and keeps the result for the
 * rest of the run. Only the base file is required.
 */
#include "MenuBarIcon.h"

#include "platform/Logging.h"

#include <QFileInfo>
#include <QPixmap>

namespace stillwick {

QString MenuBarIcon::scaledPath(const QString &path, int scale)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("@%1x.").arg(scale) +
           info.suffix();
}

std::optional<MenuBarImage> MenuBarIcon::load(const QString &path)
{
    const QPixmap base(path);
    if (base.isNull())
        return std::nullopt;
    QIcon icon;
    icon.addPixmap(base);
    for (int scale : {2, 3}) {
        QPixmap scaled(scaledPath(path, scale));
        if (scaled.isNull())
            continue;
        // Set before the pixmap is added, so that 36 pixels at ratio 2 count as 18 logical ones.
        scaled.setDevicePixelRatio(scale);
        icon.addPixmap(scaled);
    }
    // Drawn in the panel's own colour, whatever colour the file has.
    icon.setIsMask(true);
    const QFileInfo info(path);
    const QString svg = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".svg");
    return MenuBarImage{icon, size, QFileInfo::exists(svg) ? svg : QString()};
}

const std::optional<MenuBarImage> &MenuBarIcon::image()
{
    // Runs on the first call only. A failed load is kept as well, so the warning appears once and
    // a file added later is not noticed.
    static const std::optional<MenuBarImage> loaded = [] {
        std::optional<MenuBarImage> found = load(resourcePath());
        if (!found)
            qCWarning(lcApp, "the menu bar artwork %s is missing: the tray shows the timer symbol",
                      qUtf8Printable(resourcePath()));
        return found;
    }();
    return loaded;
}

} // namespace stillwick
