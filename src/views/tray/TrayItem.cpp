#include "TrayItem.h"

#include "PopoverPlacement.h"
#include "PopoverWindow.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QSystemTrayIcon>

namespace stillwick {

TrayItem::TrayItem(AppModel &hub, PopoverWindow &popover, QObject *parent)
    : QObject(parent), m_hub(hub), m_popover(popover)
{
}

TrayItem::~TrayItem()
{
    delete m_icon;
}

QColor TrayItem::panelTextColor(const QString &currentDesktop, const QPalette &palette)
{
    if (currentDesktop.split(QLatin1Char(':')).contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
        return Qt::white;
    return palette.color(QPalette::Active, QPalette::WindowText);
}

bool TrayItem::show()
{
    if (m_icon)
        return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon = new QSystemTrayIcon;
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason) { activate(); });
    SessionManager &sessions = m_hub.sessions();
    connect(&sessions, &SessionManager::nowChanged, this, [this] { refresh(); });
    connect(&sessions, &SessionManager::currentSessionChanged, this, [this] { refresh(); });
    qApp->installEventFilter(this);
    refresh(true);
    m_icon->show();
    return true;
}

bool TrayItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        refresh(true);
    return QObject::eventFilter(watched, event);
}

void TrayItem::refresh(bool force)
{
    if (!m_icon)
        return;
    const SessionManager &sessions = m_hub.sessions();
    const MenuBarLabelState state = MenuBarLabel::state(sessions.currentSession(), sessions.now());
    const QColor color =
        panelTextColor(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QGuiApplication::palette());
    // Only a change is drawn and sent: a paused session's label stands still between ticks.
    if (!force && state == m_state && color == m_color)
        return;
    m_state = state;
    m_color = color;
    m_icon->setIcon(MenuBarLabel::icon(state, color));
    m_icon->setToolTip(state.toolTip);
}

void TrayItem::activate()
{
    m_popover.toggle(PopoverPlacement::anchor(m_icon->geometry(), QCursor::pos()));
}

} // namespace stillwick
