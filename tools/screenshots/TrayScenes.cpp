#include "TrayScenes.h"

#include "views/common/Theme.h"
#include "views/tray/MenuBarLabel.h"
#include "views/tray/TrayItem.h"

#include <QPainter>
#include <QWidget>

namespace stillwick::screenshots {
namespace {

// ---- The tray label -------------------------------------------------------------------------

// The label as a panel shows it: on a dark or light bar, drawn at the sizes trays ask for and as
// a row where the panel gives it room.
class TrayStrip : public QWidget {
public:
    explicit TrayStrip(MenuBarLabelState state) : m_state(std::move(state)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool dark = Theme::isDark(palette());
        // A panel of either kind on a desktop that does not say its colour.
        const QColor bar = dark ? QColor(0x1b, 0x1b, 0x1b) : QColor(0xeb, 0xeb, 0xeb);
        const MenuBarInk text = TrayItem::panelInk(QStringLiteral("XFCE"));
        painter.fillRect(rect(), bar);
        const qreal ratio = devicePixelRatioF();
        int x = 8;
        for (const QSize size :
             {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(64, 64), QSize(120, 24)}) {
            const QPixmap label = MenuBarLabel::render(m_state, size, ratio, text);
            painter.drawPixmap(x, (height() - size.height()) / 2, label);
            x += size.width() + 12;
        }
    }

private:
    MenuBarLabelState m_state;
};

QWidget *trayScreen(const QString &state, Context &context)
{
    std::optional<Session> session;
    if (state != QLatin1String("idle")) {
        Session s;
        s.id = fixedId(40);
        s.startedAt = context.now().addSecs(-10 * 60 - 1);
        s.plannedDuration = state == QLatin1String("hours") ? 75 * 60 : 25 * 60;
        if (state == QLatin1String("paused")) {
            s.status = SessionStatus::paused;
            s.pauseIntervals.append({context.now().addSecs(-60), std::nullopt});
        }
        session = s;
    }
    return new TrayStrip(MenuBarLabel::state(session, context.now()));
}

} // namespace

QList<Screen> trayScreens()
{
    return {
        {QStringLiteral("tray-label"), &trayScreen},
    };
}

} // namespace stillwick::screenshots
