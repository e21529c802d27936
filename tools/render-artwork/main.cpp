// Renders an SVG to PNG at 1x, 2x and 3x: render-artwork <in.svg> <out-folder> <name>
// writes <name>.png, <name>@2x.png and <name>@3x.png at the SVG's own size times the scale.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: render-artwork <in.svg> <out-folder> <name>\n");
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render-artwork: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QSize size = svg.defaultSize();
    for (int scale : {1, 2, 3}) {
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        const QString path = args.at(2) + QLatin1Char('/') + args.at(3) + suffix + QStringLiteral(".png");
        if (!image.save(path)) {
            std::fprintf(stderr, "render-artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
