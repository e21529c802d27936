#pragma once

#include "MenuBarLabel.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPoint>
#include <memory>
#include <optional>

namespace stillwick {

class AppModel;
class PopoverWindow;
class TrayHost;
class TrayIcon;

// The app's item in the system tray (a StatusNotifierItem, or XEmbed on a plain X11 tray): the
// label drawn into its icon whenever its picture changes, the time left to the minute in its
// tooltip, the countdown beside the icon where the tray shows text on every tick of the session
// clock, and the popover on a click, next to the item. Where the desktop has no tray yet it
// makes nothing, and the app is used from its main window, until a tray starts (a panel after
// the app, or one restarting).
class TrayItem : public QObject {
    Q_OBJECT
public:
    TrayItem(AppModel &hub, PopoverWindow &popover, TrayHost &host, QObject *parent = nullptr);
    ~TrayItem() override;

    // Puts the item in the tray; false when the desktop has none yet, and then the item comes
    // as soon as a tray does.
    bool show();
    bool isShown() const { return m_icon != nullptr; }
    TrayIcon *icon() const { return m_icon.get(); }
    const MenuBarLabelState &labelState() const { return m_state; }

    // What the label is drawn in. GNOME's top bar is dark in both of its looks: white. No other
    // desktop says what colour its panel is (it need not follow the app's palette, and an XEmbed
    // tray without translucency shows the item on black): light glyphs with a dark edge, which
    // read on dark and light panels alike.
    static MenuBarInk panelInk(const QString &currentDesktop);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool create();
    void refresh(bool force = false);
    bool pictureChanged(const MenuBarLabelState &drawn, const MenuBarLabelState &state) const;
    void activate(const QPoint &trayPoint, quint64 time);

    AppModel &m_hub;
    PopoverWindow &m_popover;
    TrayHost &m_host;
    bool m_waitingForHost = false;
    std::unique_ptr<TrayIcon> m_icon;
    MenuBarLabelState m_state;
    // The state the icon was last drawn from.
    std::optional<MenuBarLabelState> m_drawn;
    std::optional<MenuBarInk> m_ink;
};

} // namespace stillwick
