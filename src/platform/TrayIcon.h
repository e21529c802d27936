#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class QIcon;

namespace stillwick {

// The app's item in the desktop's tray, as the tray's kind of host shows it: a picture drawn at
// the size the tray asks for, a tooltip, a text beside the picture where the tray shows one, and
// a click. The picture is a QIcon, which only the view that draws it and the backends look into.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // A short text beside the picture, on trays that show one (a status notifier item's label);
    // empty for none. `widest` is the widest text of its kind, for trays that keep room for it.
    virtual void setLabel(const QString &text, const QString &widest) = 0;
    // Puts the item in the tray; set its picture first.
    virtual void show() = 0;
    // Where the tray shows the item on screen; empty when the tray does not say.
    virtual QRect geometry() const = 0;
    // Whether a click comes with the display's stamp of its press; a tray host that relays it (a
    // status notifier host, over D-Bus) gives none.
    virtual bool clicksCarryTime() const { return false; }

Q_SIGNALS:
    // A click on the item, whatever its button, or the tray's own activation of it. `at` is
    // where the tray says it was, in the desktop's device pixels; (0, 0) when it does not say.
    // `time`: the display's stamp of its press (QInputEvent::timestamp()), 0 when none is known.
    void activated(const QPoint &at, quint64 time = 0);
};

} // namespace stillwick
