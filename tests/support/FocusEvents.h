// The focus events the X server sends a window of the test's own application, as the app reads
// them on Qt's connection.
#pragma once

#include "TestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QList>
#include <QWidget>
#include <xcb/xcb.h>

namespace stillwick::test {

// The focus events Qt's connection brought for a window from now on, each once the app has
// handled it and what handling it queued.
class FocusEvents final : public QAbstractNativeEventFilter {
public:
    explicit FocusEvents(const QWidget &window) : m_window(xcb_window_t(window.winId()))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FocusEvents() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    FocusEvents(const FocusEvents &) = delete;
    FocusEvents &operator=(const FocusEvents &) = delete;

    // Waits for a focus event of `type` (XCB_FOCUS_IN, XCB_FOCUS_OUT) and `mode`, the server's own or
    // one another client sent.
    bool handled(uint8_t type, uint8_t mode, bool sent = false)
    {
        const bool came = waitUntil([&] { return m_seen.contains(Seen{type, mode, sent}); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return came;
    }

private:
    struct Seen {
        uint8_t type;
        uint8_t mode;
        bool sent;
        bool operator==(const Seen &) const = default;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (eventType != "xcb_generic_event_t" || (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT))
            return false;
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        if (focus->event == m_window && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
            m_seen.append({type, focus->mode, (event->response_type & 0x80) != 0});
        return false;
    }

    const xcb_window_t m_window;
    QList<Seen> m_seen;
};

} // namespace stillwick::test
