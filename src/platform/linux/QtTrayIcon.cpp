#include "QtTrayIcon.h"

#include <QSystemTrayIcon>

namespace stillwick {

QtTrayIcon::QtTrayIcon(QObject *parent) : TrayIcon(parent), m_icon(std::make_unique<QSystemTrayIcon>())
{
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason) { Q_EMIT activated(QPoint()); });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::setIcon(const QIcon &icon)
{
    m_icon->setIcon(icon);
}

void QtTrayIcon::setToolTip(const QString &text)
{
    m_icon->setToolTip(text);
}

void QtTrayIcon::setLabel(const QString &, const QString &) {}

void QtTrayIcon::show()
{
    m_icon->show();
}

QRect QtTrayIcon::geometry() const
{
    return m_icon->geometry();
}

} // namespace stillwick
