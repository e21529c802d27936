// The "Menu bar artwork" group: the mark among the app's resources and the image the tray
// label draws.
#include "Checks.h"
#include "SelfCheckRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace stillwick {
namespace {

// The tallest mark a panel shows beside its other icons, in logical pixels.
constexpr qreal menuBarHeight = 20;

// The tray keeps only a template's shape (its alpha) and paints it in the panel's text colour:
// a mark in one colour on a transparent ground, so nothing of it is lost. Edges blended into the
// ground keep too little of their colour to tell.
bool isTemplateImage(const QImage &scale)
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

// The 1x, 2x and 3x pictures, each the mark's logical size at its own pixel ratio, and that size
// short enough for a panel.
bool isMenuBarSized(const MenuBarImage &mark)
{
    if (mark.scales.size() != 3 || mark.size.isEmpty() || mark.size.height() > menuBarHeight)
        return false;
    for (int i = 0; i < 3; ++i) {
        const QImage &scale = mark.scales[i];
        const int ratio = i + 1;
        if (scale.devicePixelRatio() != ratio || scale.size() != (mark.size * ratio).toSize())
            return false;
    }
    return true;
}

} // namespace

void checks::menuBarArtwork(SelfCheckRun &run)
{
    menuBarArtwork(run, MenuBarIcon::resourcePath(), QDir::currentPath(), MenuBarIcon::image());
}

void checks::menuBarArtwork(SelfCheckRun &run, const QString &bundleFile, const QString &currentFolder,
                            const std::optional<MenuBarImage> &labelImage)
{
    // The built-in resource, else a copy in the source folder the app runs from.
    QString file;
    QString where;
    const QString repoCopy = currentFolder + QStringLiteral("/resources/MenuBarIcon.png");
    if (!bundleFile.isEmpty() && QFile::exists(bundleFile)) {
        file = bundleFile;
        where = QStringLiteral(" (in the bundle)");
    } else if (QFile::exists(repoCopy)) {
        file = repoCopy;
        where = QStringLiteral(" (repo copy)");
    } else {
        run.expect(false, QStringLiteral("the menu bar artwork is somewhere findable"));
        return;
    }
    run.expect(true, QStringLiteral("the menu bar artwork exists") + where);

    const QImage image(file);
    if (image.isNull()) {
        run.expect(false, QStringLiteral("the menu bar artwork loads as an image"));
        return;
    }
    // Points: the file's pixels at its own scale.
    const qreal w = image.width() / image.devicePixelRatio();
    const qreal h = image.height() / image.devicePixelRatio();
    run.expect(w > 0 && h > 0, QStringLiteral("it has a real size"));
    const qreal aspect = h > 0 ? w / h : 0;
    run.expect(aspect > 0.9 && aspect < 1.4, QStringLiteral("its aspect is close to square (") +
                                                 QString::asprintf("%.2f", aspect) + QLatin1Char(')'));
    run.expect(h <= menuBarHeight, QStringLiteral("it is menu bar sized, not a full app icon (") +
                                       QString::number(qint64(h)) + QStringLiteral("pt tall)"));
    const QString folder = QFileInfo(file).path() + QLatin1Char('/');
    run.expect(QFile::exists(folder + QStringLiteral("MenuBarIcon@2x.png")),
               QStringLiteral("MenuBarIcon@2x.png is alongside it"));
    run.expect(QFile::exists(folder + QStringLiteral("MenuBarIcon@3x.png")),
               QStringLiteral("MenuBarIcon@3x.png is alongside it"));

    if (!labelImage)
        return;
    // What the tray label really draws: the pictures loaded, not what the loader says of them.
    const bool templates =
        !labelImage->scales.isEmpty() &&
        std::all_of(labelImage->scales.cbegin(), labelImage->scales.cend(), isTemplateImage);
    run.expect(labelImage->isTemplate && templates, QStringLiteral("the loaded icon is a template image"));
    run.expect(isMenuBarSized(*labelImage), QStringLiteral("and is sized for the menu bar"));
}

} // namespace stillwick
