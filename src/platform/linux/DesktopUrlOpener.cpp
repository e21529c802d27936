/*
 * Passes the URL to Qt's QDesktopServices and returns its result unchanged.
 */
#include "DesktopUrlOpener.h"

#include <QDesktopServices>

namespace stillwick {

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace stillwick
