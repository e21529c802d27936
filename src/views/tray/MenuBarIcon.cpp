#include "MenuBarIcon.h"

#include "platform/Logging.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>

namespace stillwick {

QImage MenuBarImage::imageFor(qreal pixelHeight) const
{
    for (const QImage &image : scales) {
        if (image.height() >= pixelHeight)
            return image;
    }
    return scales.isEmpty() ? QImage() : scales.last();
}

namespace {

// The tray keeps only a template's shape (its alpha) and paints it in the panel's text colour:
// a mark in one colour on a transparent ground, so nothing of it is lost. Edges blended into the
// ground keep too little of their colour to tell.
bool isTemplatePicture(const QImage &scale)
{
    if (scale.isNull() || !scale.hasAlphaChannel())
        return false;
    const QImage image = scale.convertToFormat(QImage::Format_ARGB32);
    bool clear = false;
    bool solid = false;
    std::optional<QRgb> colour;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            clear = clear || qAlpha(pixel) == 0;
            solid = solid || qAlpha(pixel) == 255;
            if (qAlpha(pixel) < 128)
                continue;
            if (!colour)
                colour = pixel;
            else if (std::abs(qRed(pixel) - qRed(*colour)) > 8 ||
                     std::abs(qGreen(pixel) - qGreen(*colour)) > 8 ||
                     std::abs(qBlue(pixel) - qBlue(*colour)) > 8)
                return false;
        }
    }
    return clear && solid;
}

} // namespace

bool MenuBarImage::drawsAsTemplate() const
{
    return isTemplate && !scales.isEmpty() && std::all_of(scales.cbegin(), scales.cend(), isTemplatePicture);
}

bool MenuBarImage::isMenuBarSized() const
{
    if (scales.size() != 3 || size.isEmpty() || size.height() > MenuBarIcon::maximumHeight)
        return false;
    for (int i = 0; i < 3; ++i) {
        const QImage &scale = scales[i];
        const int ratio = i + 1;
        if (scale.devicePixelRatio() != ratio || scale.size() != (size * ratio).toSize())
            return false;
    }
    return true;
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

Diagnostics::TrayArtwork MenuBarIcon::inspect(const std::optional<MenuBarImage> &image, bool trayAvailable)
{
    Diagnostics::TrayArtwork artwork;
    artwork.loaded = image.has_value();
    artwork.drawsAsTemplate = image && image->drawsAsTemplate();
    artwork.menuBarSized = image && image->isMenuBarSized();
    artwork.trayAvailable = trayAvailable;
    return artwork;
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
