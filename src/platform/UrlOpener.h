#pragma once

#include <QUrl>

namespace stillwick {

// Opens an address with the desktop's default handler (the browser for web pages).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no handler took it.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace stillwick
