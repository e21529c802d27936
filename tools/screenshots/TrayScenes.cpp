#include "TrayScenes.h"

#include "views/common/Theme.h"
#include "views/tray/MenuBarLabel.h"
#include "views/tray/TrayItem.h"

#include <QPainter>
#include <QWidget>

namespace stillwick::screenshots {
namespace {

// ---- The tray label -------------------------------------------------------------------------

// The label as panels show it, whatever the app's own look: on a dark bar above and a light one
// below (a desktop that does not say its panel's colour gets the edged ink on both), in the
// squares of 22 and 24 pixel trays at the picture's scale, the same squares drawn at scale 1 and
// blown up four times to show their pixels, and the row where a panel gives room for it.
class TrayStrip : public QWidget {
public:
    static constexpr int zoom = 4;
    static constexpr int gap = 12;
    static constexpr int bandHeight = 24 * zoom + 2 * 8;

    explicit TrayStrip(MenuBarLabelState state) : m_state(std::move(state)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const MenuBarInk ink = TrayItem::panelInk(QStringLiteral("XFCE"));
        const qreal ratio = devicePixelRatioF();
        const QColor bars[] = {QColor(0x1b, 0x1b, 0x1b), QColor(0xeb, 0xeb, 0xeb)};
        for (int band = 0; band < 2; ++band) {
            const QRect area(0, band * bandHeight, width(), bandHeight);
            painter.fillRect(area, bars[band]);
            const int middle = area.center().y();
            int x = 8;
            for (const int side : {22, 24}) {
                const QPixmap label = MenuBarLabel::render(m_state, QSize(side, side), ratio, ink);
                painter.drawPixmap(x, middle - side / 2, label);
                x += side + gap;
            }
            for (const int side : {22, 24}) {
                QImage pixels = MenuBarLabel::render(m_state, QSize(side, side), 1.0, ink).toImage();
                pixels = pixels.scaled(pixels.size() * zoom * ratio, Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
                pixels.setDevicePixelRatio(ratio);
                painter.drawImage(x, middle - side * zoom / 2, pixels);
                x += side * zoom + gap;
            }
            painter.drawPixmap(x, middle - 12, MenuBarLabel::render(m_state, QSize(120, 24), ratio, ink));
        }
    }

private:
    MenuBarLabelState m_state;
};

QWidget *trayScreen(const QString &state, Context &context)
{
    // The time left in each state, in seconds.
    const QHash<QString, qint64> left{
        {QStringLiteral("start"), 25 * 60},       {QStringLiteral("running"), 9 * 60 + 59},
        {QStringLiteral("last-minute"), 59},      {QStringLiteral("last-seconds"), 5},
        {QStringLiteral("paused"), 14 * 60 + 59}, {QStringLiteral("hour"), 65 * 60},
        {QStringLiteral("hours"), 105 * 60}};
    std::optional<Session> session;
    if (left.contains(state)) {
        Session s;
        s.id = fixedId(40);
        s.plannedDuration = state.startsWith(QLatin1String("hour")) ? 150 * 60 : 25 * 60;
        s.startedAt = context.now().addSecs(left.value(state) - qint64(s.plannedDuration));
        if (state == QLatin1String("paused")) {
            // Paused a minute ago: started a minute earlier for the same time left.
            s.status = SessionStatus::paused;
            s.pauseIntervals.append({context.now().addSecs(-60), std::nullopt});
            s.startedAt = s.startedAt.addSecs(-60);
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
