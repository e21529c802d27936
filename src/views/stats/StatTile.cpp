#include "StatTile.h"

#include "views/common/FocusRing.h"
#include "views/common/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace stillwick {

StatTile::StatTile(QWidget *parent)
    : QFrame(parent), m_title(new QLabel(this)), m_value(new QLabel(this)), m_caption(new QLabel(this))
{
    m_title->setObjectName(QStringLiteral("title"));
    m_value->setObjectName(QStringLiteral("value"));
    m_caption->setObjectName(QStringLiteral("caption"));
    m_title->setFont(Theme::font(FontRole::caption));
    m_value->setFont(Theme::font(FontRole::tileValue, true));
    m_caption->setFont(Theme::font(FontRole::caption2));
    Theme::setTextRole(m_title, ColorRole::secondary);
    Theme::setTextRole(m_caption, ColorRole::tertiary);
    for (QLabel *label : {m_title, m_value, m_caption})
        label->setTextFormat(Qt::PlainText);

    auto *column = new QVBoxLayout(this);
    // The box's own inset and the column's 4 px of padding.
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_value);
    column->addWidget(m_caption);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The figures are what the keys stop on in a screen of figures: from them Tab reaches
    // every tile and the page keys scroll the rest into view. The ring follows the box.
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRing::radiusProperty, cornerRadius);
}

void StatTile::setFigures(const QString &title, const QString &value, const QString &caption)
{
    m_title->setText(title);
    m_value->setText(value);
    m_caption->setText(caption);
    setAccessibleName(title + QStringLiteral(": ") + value + QLatin1Char(' ') + caption);
}

QString StatTile::title() const
{
    return m_title->text();
}
QString StatTile::value() const
{
    return m_value->text();
}
QString StatTile::caption() const
{
    return m_caption->text();
}

void StatTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(ColorRole::separator, palette()), 1));
    painter.setBrush(Theme::material(Material::regularCard, palette()));
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
}

} // namespace stillwick
