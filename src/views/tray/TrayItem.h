#pragma once

#include "MenuBarLabel.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <optional>

class QSystemTrayIcon;

namespace stillwick {

class AppModel;
class PopoverWindow;

// The app's item in the system tray (a StatusNotifierItem, or XEmbed on a plain X11 tray): the
// label drawn into its icon on every tick of the session clock, the countdown in its tooltip,
// and the popover on a click. Where the desktop has no tray it makes nothing, and the app is
// used from its main window.
class TrayItem : public QObject {
    Q_OBJECT
public:
    TrayItem(AppModel &hub, PopoverWindow &popover, QObject *parent = nullptr);
    ~TrayItem() override;

    // Puts the item in the tray; false when the desktop has none.
    bool show();
    bool isShown() const { return m_icon != nullptr; }
    QSystemTrayIcon *icon() const { return m_icon; }
    const MenuBarLabelState &labelState() const { return m_state; }

    // The colour the label is drawn in: the panel's text colour as far as it can be known.
    // GNOME's top bar is dark in both of its looks; other panels follow the desktop palette.
    static QColor panelTextColor(const QString &currentDesktop, const QPalette &palette);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh(bool force = false);
    void activate();

    AppModel &m_hub;
    PopoverWindow &m_popover;
    QSystemTrayIcon *m_icon = nullptr;
    MenuBarLabelState m_state;
    QColor m_color;
};

} // namespace stillwick
