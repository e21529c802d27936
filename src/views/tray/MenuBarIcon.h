#pragma once

#include "shell/Diagnostics.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace stillwick {

// The menu-bar artwork as the tray label uses it: one monochrome mark at 1x, 2x and 3x, marked
// as a template so that it is drawn in the panel's text colour. Images rather than pixmaps, so
// that it loads (and the self-check reads it) without a display.
struct MenuBarImage {
    QList<QImage> scales; // the 1x image first, then the higher scales found beside it
    QSizeF size;          // in logical pixels
    bool isTemplate = false;
    // The SVG the PNGs were made from, when it lies beside them: drawn for sizes beyond 3x.
    QString scalablePath;

    // The smallest scale at least `pixelHeight` tall, else the largest.
    QImage imageFor(qreal pixelHeight) const;
    // Whether the pictures themselves draw as a template: each a mark in one colour on a
    // transparent ground. The tray keeps only their shape, so anything else comes out a blot.
    bool drawsAsTemplate() const;
    // Whether there are the 1x, 2x and 3x pictures, each the mark's logical size at its own
    // pixel ratio, and that size short enough for a panel.
    bool isMenuBarSized() const;
};

// The application's mark for the tray. Our own artwork, built into the binary as the resources
// ":/MenuBarIcon.png", "@2x" and "@3x" (from resources/MenuBarIcon.svg).
class MenuBarIcon {
public:
    static constexpr QSizeF size{20, 18};
    // The tallest mark a panel shows beside its other icons, in logical pixels.
    static constexpr qreal maximumHeight = 20;

    static QString resourcePath() { return QStringLiteral(":/MenuBarIcon.png"); }

    // The artwork, loaded on first use, once per process; absent for the rest of the run when
    // it cannot be found or read.
    static const std::optional<MenuBarImage> &image();

    // The artwork at `path` with its "@2x" and "@3x" siblings (and its SVG source, if beside
    // them), as a template of the menu-bar size; absent when the 1x file is missing or
    // unreadable.
    static std::optional<MenuBarImage> load(const QString &path);
    // The path of a scale's file beside the 1x one: "MenuBarIcon@2x.png" for 2.
    static QString scaledPath(const QString &path, int scale);
    // What the diagnostics are told of `image`: what its pictures are, not what the loader
    // marked them as.
    static Diagnostics::TrayArtwork inspect(const std::optional<MenuBarImage> &image, bool trayAvailable);
};

} // namespace stillwick
