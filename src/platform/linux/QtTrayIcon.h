#pragma once

#include "platform/TrayIcon.h"

#include <memory>

class QSystemTrayIcon;

namespace stillwick {

// The app's item through Qt's tray icon, for an XEmbed tray (tint2, stalonetray, older panels):
// Qt puts a window of the app's own in the tray and draws the icon at the tray's size. Made only
// where no StatusNotifierItem host is, so that Qt settles on XEmbed. Such trays show no text. The
// click is the app's own: it carries the time of its press.
class QtTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject *parent = nullptr);
    ~QtTrayIcon() override;

    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &text) override;
    void setLabel(const QString &text, const QString &widest) override;
    void show() override;
    QRect geometry() const override;
    bool clicksCarryTime() const override { return true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    // The stamp of the press on Qt's window in the tray being delivered, whose handler emits the
    // activation; 0 once used.
    quint64 m_pressStamp = 0;
};

} // namespace stillwick
