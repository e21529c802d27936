/*
 * Turns a symbol name and a colour into a tinted QIcon. The two icon() calls look in tintedCache()
 * and, on a miss, take the untinted icon from source() and wrap it in a TintedIconEngine, which
 * recolours it when it is drawn. source() resolves a name through our own drawings, the current
 * theme, Adwaita's files on disk and last the missing-image icon, and remembers the answer in
 * sourceCache(). Both caches last for the whole process until clearCache() empties them, so
 * whatever changes the icon theme or its search paths must clear them, as setUpIconTheme() does.
 */
#include "SymbolProvider.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStandardPaths>

namespace stillwick {
namespace {

const QString missingName = QStringLiteral("image-missing-symbolic");

// Names no icon theme has a fitting glyph for: drawn by us, 16 x 16, in Adwaita's symbolic style.
const QStringList &ourNames()
{
    static const QStringList names{
        QStringLiteral("bed.double"),
        QStringLiteral("brain.head.profile"),
        QStringLiteral("chart.bar"),
        QStringLiteral("chart.line.uptrend.xyaxis"),
        QStringLiteral("circle"),
        QStringLiteral("cup.and.saucer"),
        QStringLiteral("cup.and.saucer.fill"),
        QStringLiteral("dumbbell"),
        QStringLiteral("figure.run"),
        QStringLiteral("graduationcap"),
        QStringLiteral("hammer"),
        QStringLiteral("link"),
        QStringLiteral("stethoscope"),
        QStringLiteral("text.book.closed"),
        QStringLiteral("xmark.circle.fill"),
        QStringLiteral("waveform"),
    };
    return names;
}

// The symbol names the views use and the Adwaita symbolic icons that stand for them. Some are close
// rather than equal glyphs (the globe is a web browser, the timer a clock).
const QHash<QString, QString> &themeNames()
{
    static const QHash<QString, QString> names = [] {
        const QList<std::pair<const char *, const char *>> table{
            {"airplane", "airplane-mode"},
            {"arrow.clockwise", "view-refresh"},
            {"arrow.triangle.2.circlepath", "media-playlist-repeat"},
            {"book", "accessories-dictionary"},
            {"camera", "camera-photo"},
            {"checkmark", "object-select"},
            {"checkmark.circle", "emblem-default"},
            {"checkmark.circle.fill", "emblem-default"},
            {"ellipsis.circle", "view-more-horizontal"},
            {"envelope", "mail-unread"},
            {"exclamationmark.triangle", "dialog-warning"},
            {"exclamationmark.triangle.fill", "dialog-warning"},
            {"eye", "view-reveal"},
            {"eye.slash", "view-conceal"},
            {"fork.knife", "emoji-food"},
            {"gamecontroller", "input-gaming"},
            {"gearshape", "emblem-system"},
            {"globe", "web-browser"},
            {"info.circle", "help-about"},
            {"laptopcomputer", "computer"},
            {"leaf", "emoji-nature"},
            {"list.bullet", "view-list-bullet"},
            {"magnifyingglass", "system-search"},
            {"minus", "list-remove"},
            {"minus.circle", "dialog-error"},
            {"minus.circle.fill", "dialog-error"},
            {"moon.stars", "weather-clear-night"},
            {"music.note", "emblem-music"},
            {"paintbrush", "applications-graphics"},
            {"pause.fill", "media-playback-pause"},
            {"pause.circle.fill", "media-playback-pause"},
            {"pencil", "document-edit"},
            {"pencil.and.outline", "text-editor"},
            {"phone", "call-start"},
            {"play.fill", "media-playback-start"},
            {"play.circle", "media-playback-start"},
            {"plus", "list-add"},
            {"power", "system-shutdown"},
            {"questionmark.app.dashed", "application-x-executable"},
            {"sparkles", "starred"},
            {"square.grid.2x2", "view-grid"},
            {"stop.fill", "media-playback-stop"},
            {"sun.horizon.fill", "daytime-sunrise"},
            {"target", "find-location"},
            {"timer", "preferences-system-time"},
            {"arrow.left.arrow.right", "network-transmit-receive"},
            {"exclamationmark.circle", "emblem-important"},
            {"hand.raised", "action-unavailable"},
            {"person.crop.circle.badge.exclamationmark", "avatar-default"},
            {"wifi.exclamationmark", "network-wireless-no-route"},
        };
        // The suffix is added here, so the table holds bare names: "plus" is stored as
        // "list-add-symbolic".
        QHash<QString, QString> map;
        for (const auto &[symbol, name] : table)
            map.insert(QString::fromLatin1(symbol), QString::fromLatin1(name) + QStringLiteral("-symbolic"));
        return map;
    }();
    return names;
}

QString ourPath(const QString &symbol)
{
    return QStringLiteral(":/symbols/") + symbol + QStringLiteral(".svg");
}

// The theme's icon of exactly this name. Qt's lookup strips dashed suffixes and would answer
// "list-add" from the desktop's theme for "list-add-symbolic" before it tries the fallback.
QIcon exactThemeIcon(const QString &name)
{
    if (!QIcon::hasThemeIcon(name))
        return {};
    QIcon icon = QIcon::fromTheme(name);
    // name() tells which icon the lookup settled on. If that is not the requested one, a null icon
    // sends themeIcon() on to the file search.
    return icon.name() == name ? icon : QIcon();
}

// Looks for Adwaita/scalable/<context>/<name>.svg under each theme search path, bypassing Qt's
// lookup. The first root that has the file wins, and contexts are tried in name order, so the
// result is stable. Returns an empty string when no root has it.
QString adwaitaFile(const QString &name)
{
    for (const QString &root : QIcon::themeSearchPaths()) {
        const QDir scalable(root + QStringLiteral("/Adwaita/scalable"));
        if (!scalable.exists())
            continue;
        for (const QString &context : scalable.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString file =
                scalable.filePath(context + QLatin1Char('/') + name + QStringLiteral(".svg"));
            if (QFile::exists(file))
                return file;
        }
    }
    return {};
}

// Writes *from only when it finds an icon, so a caller's initial value survives a failure. `from`
// must not be null.
QIcon themeIcon(const QString &name, SymbolProvider::Source *from)
{
    QIcon icon = exactThemeIcon(name);
    if (!icon.isNull()) {
        *from = SymbolProvider::Source::theme;
        return icon;
    }
    const QString file = adwaitaFile(name);
    if (!file.isEmpty()) {
        *from = SymbolProvider::Source::themeFile;
        return QIcon(file);
    }
    return {};
}

struct Resolved {
    QIcon icon;
    SymbolProvider::Source from = SymbolProvider::Source::missing;
};

// Keyed by the bare symbol name. Failed lookups are stored too, as the missing-image icon.
QHash<QString, Resolved> &sourceCache()
{
    static QHash<QString, Resolved> cache;
    return cache;
}

// Keyed by symbol plus "#" and a colour, or symbol plus "@" and a role, so the two kinds cannot
// collide. Nothing is evicted: each new colour adds an entry until clearCache().
QHash<QString, QIcon> &tintedCache()
{
    static QHash<QString, QIcon> cache;
    return cache;
}

// Draws the source icon and paints every opaque pixel in the colour: symbolic icons are one
// colour with alpha, so this keeps their shape and anti-aliasing.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QIcon source, std::variant<QColor, ColorRole> color)
        : m_source(std::move(source)), m_color(std::move(color))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is made in device pixels: a 16 x 16 rect at ratio 2 is rendered at 32 x 32,
        // which keeps it sharp on a scaled screen.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        // `drawn` is detached from the copy in m_pixmaps by this call, so the cached pixmap keeps
        // its own ratio.
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (size.isEmpty())
            return {};
        // The colour is settled before the key is built, so a role whose palette colour has
        // changed misses the old entry and is drawn afresh.
        QColor color = currentColor();
        // The opacities multiply: a secondary colour at 0.65 becomes about 0.29 when disabled
        // (0.65 x 0.45). Other modes use the colour as it is.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * Theme::opacity(ColorRole::tertiary));
        const QString key = QStringLiteral("%1x%2/%3").arg(size.width()).arg(size.height()).arg(color.rgba());
        auto cached = m_pixmaps.constFind(key);
        if (cached != m_pixmaps.constEnd())
            return *cached;

        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the tint below depends on the alpha already
        // there, so it must start out transparent.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            // Drawn as Normal even for a disabled icon, because the dimming is already in `color`
            // and would otherwise be applied twice.
            m_source.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, QIcon::Normal, state);
            // SourceIn replaces the colour and multiplies the alphas: an edge pixel at alpha 0.5
            // filled with a colour at 0.45 ends at 0.225.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), color);
        }
        QPixmap result = QPixmap::fromImage(image);
        // Emptied as a whole rather than entry by entry. The check comes before the insert, so up
        // to 33 pixmaps are held; the next new one starts over with a single entry.
        if (m_pixmaps.size() > 32)
            m_pixmaps.clear();
        m_pixmaps.insert(key, result);
        return result;
    }

    // pixmap() renders at exactly the size asked for, so every request is reported as met.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("stillwick.tinted"); }
    // The clone shares the source icon and colour but starts with no pixmaps.
    QIconEngine *clone() const override { return new TintedIconEngine(m_source, m_color); }
    bool isNull() override { return m_source.isNull(); }

private:
    QColor currentColor() const
    {
        // A role is resolved against the application's palette at each rendering, not the palette
        // of the widget being painted.
        if (const auto *role = std::get_if<ColorRole>(&m_color))
            return Theme::color(*role, QGuiApplication::palette());
        return std::get<QColor>(m_color);
    }

    QIcon m_source;
    std::variant<QColor, ColorRole> m_color;
    QHash<QString, QPixmap> m_pixmaps;
};

} // namespace

void SymbolProvider::setUpIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        // Existing paths keep their place and so their precedence; only directories not yet listed
        // are appended.
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Offscreen there is no desktop theme to follow.
    if (QIcon::themeName().isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Drops what was resolved under the earlier paths and theme, misses included.
    clearCache();
}

QString SymbolProvider::themeName(const QString &symbol)
{
    return themeNames().value(symbol);
}

bool SymbolProvider::isOurs(const QString &symbol)
{
    return ourNames().contains(symbol);
}

QStringList SymbolProvider::ourSymbols()
{
    return ourNames();
}

QStringList SymbolProvider::knownSymbols()
{
    QStringList names = themeNames().keys() + ourNames();
    // Hash keys come in no fixed order. The table and our own names do not overlap, so no name
    // appears twice.
    names.sort();
    return names;
}

QIcon SymbolProvider::source(const QString &symbol, Source *from)
{
    auto cached = sourceCache().constFind(symbol);
    if (cached == sourceCache().constEnd()) {
        Resolved resolved;
        // One of our names whose drawing is absent from the resources has no entry in themeNames()
        // either, so it ends as the missing icon.
        if (isOurs(symbol) && QFile::exists(ourPath(symbol))) {
            resolved = {QIcon(ourPath(symbol)), Source::ours};
        } else if (const QString name = themeName(symbol); !name.isEmpty()) {
            // If themeIcon() finds nothing, resolved.from stays at its default, Source::missing.
            resolved.icon = themeIcon(name, &resolved.from);
        }
        if (resolved.icon.isNull()) {
            Source ignored;
            // The placeholder may itself come from the theme or a file, but that origin is
            // discarded so callers still see Source::missing. If even the placeholder is not
            // found, the icon stays null and is cached as such.
            resolved = {themeIcon(missingName, &ignored), Source::missing};
        }
        cached = sourceCache().insert(symbol, resolved);
    }
    if (from)
        *from = cached->from;
    return cached->icon;
}

QIcon SymbolProvider::icon(const QString &symbol, const QColor &color)
{
    // The key includes alpha: "plus" in opaque red gives "plus#ffff0000", and a translucent red
    // gets an entry of its own.
    const QString key = symbol + QLatin1Char('#') + QString::number(color.rgba(), 16);
    auto cached = tintedCache().constFind(key);
    if (cached == tintedCache().constEnd())
        cached = tintedCache().insert(key, QIcon(new TintedIconEngine(source(symbol), color)));
    return *cached;
}

QIcon SymbolProvider::icon(const QString &symbol, ColorRole role)
{
    // One entry serves every palette, since the engine holds the role and not a colour.
    const QString key = symbol + QStringLiteral("@") + QString::number(int(role));
    auto cached = tintedCache().constFind(key);
    if (cached == tintedCache().constEnd())
        cached = tintedCache().insert(key, QIcon(new TintedIconEngine(source(symbol), role)));
    return *cached;
}

QPixmap SymbolProvider::pixmap(const QString &symbol, int pixels, const QColor &color, qreal devicePixelRatio)
{
    // At 24 pixels and ratio 2 this renders 48 x 48 device pixels.
    return icon(symbol, color).pixmap(QSize(pixels, pixels), devicePixelRatio);
}

void SymbolProvider::clearCache()
{
    // Both must go together, as each tinted engine holds its own copy of the source icon. Icons
    // already handed out keep working with their old source.
    sourceCache().clear();
    tintedCache().clear();
}

} // namespace stillwick
