// The "Menu bar artwork" group: the mark among the app's resources and the image the tray
// label draws.
#include "Checks.h"
#include "SelfCheckRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <optional>

namespace stillwick {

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
    run.expect(h <= MenuBarIcon::maximumHeight,
               QStringLiteral("it is menu bar sized, not a full app icon (") + QString::number(qint64(h)) +
                   QStringLiteral("pt tall)"));
    const QString folder = QFileInfo(file).path() + QLatin1Char('/');
    run.expect(QFile::exists(folder + QStringLiteral("MenuBarIcon@2x.png")),
               QStringLiteral("MenuBarIcon@2x.png is alongside it"));
    run.expect(QFile::exists(folder + QStringLiteral("MenuBarIcon@3x.png")),
               QStringLiteral("MenuBarIcon@3x.png is alongside it"));

    if (!labelImage)
        return;
    // What the tray label really draws: the pictures loaded, not what the loader says of them.
    run.expect(labelImage->drawsAsTemplate(), QStringLiteral("the loaded icon is a template image"));
    run.expect(labelImage->isMenuBarSized(), QStringLiteral("and is sized for the menu bar"));
}

} // namespace stillwick
