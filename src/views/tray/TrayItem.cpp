#include "TrayItem.h"

#include "PopoverPlacement.h"
#include "PopoverWindow.h"
#include "platform/Logging.h"
#include "platform/TrayHost.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace stillwick {

TrayItem::TrayItem(AppModel &hub, PopoverWindow &popover, TrayHost &host, QObject *parent)
    : QObject(parent), m_hub(hub), m_popover(popover), m_host(host)
{
}

TrayItem::~TrayItem() = default;

MenuBarInk TrayItem::panelInk(const QString &currentDesktop)
{
    if (currentDesktop.split(QLatin1Char(':')).contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
        return MenuBarInk(Qt::white);
    return MenuBarInk(QColor(0xfa, 0xfa, 0xfa), QColor(0, 0, 0, 200));
}

bool TrayItem::show()
{
    if (m_icon)
        return true;
    // Asked of the host, not of Qt: Qt would settle for the whole run on the answer of now.
    if (!m_host.isAvailable()) {
        if (!m_waitingForHost) {
            m_waitingForHost = true;
            connect(&m_host, &TrayHost::appeared, this, [this] {
                if (!m_icon)
                    create();
            });
        }
        return false;
    }
    return create();
}

bool TrayItem::create()
{
    // Once made, the item registers again with a tray that restarts.
    Result<std::unique_ptr<TrayIcon>> made = m_host.createIcon();
    if (made.hasError()) {
        qCWarning(lcApp, "the tray item could not be made: %s", qUtf8Printable(made.error().message));
        return false;
    }
    m_icon = std::move(made).value();
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    connect(m_icon.get(), &TrayIcon::activated, this, &TrayItem::activate);
    if (!m_icon->clicksCarryTime())
        m_popover.knowClicksByTheirPresses();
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
    const MenuBarInk ink = panelInk(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    // Only a change is drawn and sent: a paused session's label stands still between ticks.
    if (!force && state == m_state && ink == m_ink)
        return;
    m_state = state;
    // The picture only when it changes (once a minute, each second in the last one): a tray host
    // may read all of the item's pictures on every new one. The label ticks each second; the
    // tooltip changes with the minutes, as the picture.
    if (force || ink != m_ink || !m_drawn || pictureChanged(*m_drawn, state)) {
        m_drawn = state;
        m_ink = ink;
        m_icon->setIcon(MenuBarLabel::icon(state, ink));
    }
    m_icon->setToolTip(state.toolTip);
    m_icon->setLabel(state.label, state.labelGuide);
}

bool TrayItem::pictureChanged(const MenuBarLabelState &drawn, const MenuBarLabelState &state) const
{
    // At the sizes the icon offers and the one the tray shows it at, if it says.
    QList<QSize> sizes = MenuBarLabel::iconSizes();
    if (const QRect shown = m_icon->geometry(); !shown.isEmpty())
        sizes.append(shown.size());
    return std::any_of(sizes.cbegin(), sizes.cend(), [&](const QSize &size) {
        return MenuBarLabel::face(drawn, size) != MenuBarLabel::face(state, size);
    });
}

void TrayItem::activate(const QPoint &trayPoint, quint64 time)
{
    QPoint point;
    if (!trayPoint.isNull()) {
        QList<PopoverPlacement::Screen> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append({screen->geometry(), screen->devicePixelRatio()});
        point = PopoverPlacement::fromDevicePixels(trayPoint, screens);
    }
    m_popover.toggle(PopoverPlacement::anchor(m_icon->geometry(), point, QCursor::pos()), time);
}

} // namespace stillwick
