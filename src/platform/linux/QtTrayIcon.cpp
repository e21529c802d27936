#include "QtTrayIcon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <utility>

namespace stillwick {

QtTrayIcon::QtTrayIcon(QObject *parent) : TrayIcon(parent), m_icon(std::make_unique<QSystemTrayIcon>())
{
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason) {
        Q_EMIT activated(QPoint(), std::exchange(m_pressStamp, 0));
    });
    // Qt's window in the tray emits the activation from its handler of the press (or of the double
    // click), which the application's filters see first. It is made and remade inside Qt, hence
    // known by its name.
    qApp->installEventFilter(this);
}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        watched->objectName() == QLatin1String("QSystemTrayIconSys"))
        m_pressStamp = static_cast<QMouseEvent *>(event)->timestamp();
    return TrayIcon::eventFilter(watched, event);
}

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
