/*
 * Swaps the text of a fixed-size label, measuring each new text on a second label that is never
 * shown, and resizes only when that measurement calls for it.
 */
#include "TickingLabel.h"

#include <QEvent>

namespace stillwick {

TickingLabel::TickingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    m_measure.setTextFormat(Qt::PlainText);
}

void TickingLabel::setTickingText(const QString &text)
{
    if (text == this->text())
        return;
    const bool sameLength = text.size() == this->text().size();
    // A fixed size keeps the change from reaching the parent's layout.
    setText(text);
    const QSize size = needed(text);
    // At equal length the width never shrinks: a 38-pixel text leaves a 40-pixel label alone, but
    // 10:00 to 9:59 takes the new size.
    if (!sameLength || size.width() > width() || size.height() != height())
        setFixedSize(sameLength ? size.expandedTo(QSize(width(), 0)) : size);
}

QSize TickingLabel::needed(const QString &text)
{
    // The measuring label has no parent to inherit a font from.
    m_measure.setFont(font());
    m_measure.setText(text);
    return m_measure.sizeHint();
}

void TickingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        setFixedSize(needed(text()));
}

} // namespace stillwick
