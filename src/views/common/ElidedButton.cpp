#include "ElidedButton.h"

#include <QEvent>
#include <QStyleOptionButton>

namespace stillwick {

ElidedButton::ElidedButton(QWidget *parent) : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedButton::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize ElidedButton::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    size.rwidth() += fontMetrics().horizontalAdvance(m_fullText) - fontMetrics().horizontalAdvance(text());
    return size;
}

QSize ElidedButton::minimumSizeHint() const
{
    return {fontMetrics().height() * 2, sizeHint().height()};
}

void ElidedButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedButton::elide()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    int available = contents.width();
    if (!icon().isNull())
        available -= iconSize().width() + 4;
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(available, 0));
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace stillwick
