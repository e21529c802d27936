#include "views/tray/MenuBarIcon.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// The artwork at 1x, 2x and 3x in `folder`, each `logical` at its scale: a ring in black on a
// transparent ground, or the whole picture black and opaque.
QString writeArtwork(const QString &folder, QSize logical, bool opaque)
{
    const QString path = folder + QStringLiteral("/MenuBarIcon.png");
    for (int scale : {1, 2, 3}) {
        QImage image(logical * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2 * scale));
        painter.drawEllipse(QRectF(QPointF(), QSizeF(logical * scale))
                                .adjusted(2 * scale, 2 * scale, -2 * scale, -2 * scale));
        painter.end();
        if (!image.save(scale == 1 ? path : MenuBarIcon::scaledPath(path, scale)))
            ADD_FAILURE() << "cannot write the artwork";
    }
    return path;
}

} // namespace

// The diagnostics' row looks at the pictures the tray draws, not at the loader's mark: an
// opaque picture, which the tray paints as a solid square, fails it.
TEST(MenuBarIcon, TheDiagnosticsRowJudgesThePicturesAsLoaded)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good"));
    const QString opaque = dir.filePath(QStringLiteral("opaque"));
    const QString large = dir.filePath(QStringLiteral("large"));
    ASSERT_TRUE(QDir().mkpath(good) && QDir().mkpath(opaque) && QDir().mkpath(large));
    const struct {
        const char *what;
        std::optional<MenuBarImage> image;
        DiagnosticStatus status;
    } cases[] = {
        {"the built-in artwork", MenuBarIcon::image(), DiagnosticStatus::passed},
        {"a ring on a transparent ground", MenuBarIcon::load(writeArtwork(good, QSize(20, 18), false)),
         DiagnosticStatus::passed},
        {"an opaque picture", MenuBarIcon::load(writeArtwork(opaque, QSize(20, 18), true)),
         DiagnosticStatus::failed},
        {"pictures twice the size", MenuBarIcon::load(writeArtwork(large, QSize(40, 36), false)),
         DiagnosticStatus::needsAttention},
        {"no artwork", std::nullopt, DiagnosticStatus::failed},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.image.has_value(), c.what != std::string("no artwork")) << c.what;
        const DiagnosticItem item = Diagnostics::menuBarArtworkItem(MenuBarIcon::inspect(c.image, true));
        EXPECT_EQ(item.status, c.status) << c.what << ": " << item.detail.toStdString();
    }
}
