#include "ClosedWindow.h"

#include "SymbolProvider.h"

#include <QFont>
#include <QPixmapCache>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace stillwick::ClosedWindow {

bool mayRelease(const QWidget &window)
{
    if (window.isVisible() || !window.windowHandle())
        return false;
    const QList<QWidget *> children = window.findChildren<QWidget *>();
    return std::none_of(children.begin(), children.end(),
                        [](const QWidget *child) { return child->isWindow() && child->isVisible(); });
}

void releaseWhenClosed(QWidget &window, std::function<void()> release)
{
    QTimer::singleShot(0, &window, [&window, release = std::move(release)] {
        if (mayRelease(window))
            release();
    });
}

void giveBackMemory()
{
    // On the event loop's next turn: a window's `destroyed` comes before its widgets are deleted.
    QTimer::singleShot(0, [] {
        SymbolProvider::clearCache();
        QPixmapCache::clear();
        // Exported though internal: drops this thread's font engines, their glyphs and shaping
        // data and the font files they keep mapped, as Qt does when the font database changes.
        // Live fonts load an engine again when next used.
        QFont::cleanup();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

} // namespace stillwick::ClosedWindow
