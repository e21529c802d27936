#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <functional>

namespace stillwick {

// Remembers every address it was asked to open and hands it to `onOpen`, so a test can play
// the browser.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        if (onOpen)
            onOpen(url);
        return accepts;
    }

    QList<QUrl> opened;
    std::function<void(const QUrl &)> onOpen;
    bool accepts = true;
};

} // namespace stillwick
