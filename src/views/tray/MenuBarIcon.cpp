#include "MenuBarIcon.h"

#include "platform/Logging.h"

#include <QFileInfo>
#include <QImageReader>

namespace stillwick {

QImage MenuBarImage::imageFor(qreal pixelHeight) const
{
    for (const QImage &image : scales) {
        if (image.height() >= pixelHeight)
            return image;
    }
    return scales.isEmpty() ? QImage() : scales.last();
}

QString MenuBarIcon::scaledPath(const QString &path, int scale)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("@%1x.").arg(scale) +
           info.suffix();
}

namespace {

// Read as the format its name gives: left to guess, the reader loads every image plugin there is
// to ask each one (and they stay loaded).
QImage readImage(const QString &path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

std::optional<MenuBarImage> MenuBarIcon::load(const QString &path)
{
    const QImage base = readImage(path);
    if (base.isNull())
        return std::nullopt;
    MenuBarImage image;
    image.scales.append(base);
    for (int scale : {2, 3}) {
        QImage scaled = readImage(scaledPath(path, scale));
        if (scaled.isNull())
            continue;
        scaled.setDevicePixelRatio(scale);
        image.scales.append(scaled);
    }
    image.size = size;
    // Drawn in the panel's own colour, whatever colour the file has.
    image.isTemplate = true;
    const QFileInfo info(path);
    const QString svg = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".svg");
    if (QFileInfo::exists(svg))
        image.scalablePath = svg;
    return image;
}

const std::optional<MenuBarImage> &MenuBarIcon::image()
{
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
