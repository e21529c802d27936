/*
 * Keeps the whole label apart from the text the base button shows, and works out the latter again
 * whenever the label, size, font or style changes. The size hint is measured from the whole label,
 * so a layout with room to spare can widen a cut button until everything shows.
 */
#include "ElidedButton.h"

#include "TypedText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QStyleOptionButton>
#include <QtMath>

namespace stillwick {

ElidedButton::ElidedButton(QWidget *parent) : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedButton::setFullText(const QString &text, qsizetype keptEnd)
{
    keptEnd = qBound(qsizetype(0), keptEnd, text.size());
    if (text == m_fullText && keptEnd == m_keptEnd)
        return;
    m_fullText = text;
    m_keptEnd = keptEnd;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize ElidedButton::sizeHint() const
{
    // The button's measure of what it shows, swapped for the whole label's, to the pixel above:
    // elide() cuts a label a fraction of a pixel wider than its room.
    QSize size = QPushButton::sizeHint();
    // Taking the shown text's width out again keeps the hint from shrinking along with a cut
    // label.
    size.rwidth() += qCeil(QFontMetricsF(font()).horizontalAdvance(m_fullText)) -
                     fontMetrics().size(Qt::TextShowMnemonic, text()).width();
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
    available = qMax(available, 0);
    const QFontMetrics metrics = fontMetrics();
    QString shown = metrics.elidedText(m_fullText, Qt::ElideRight, available);
    if (shown != m_fullText && m_keptEnd > 0) {
        const QString end = m_fullText.right(m_keptEnd);
        // The start gets the room the end leaves: "Deep work 25 min" keeping 7 characters may
        // become "Deep… 25 min". When the kept end is the whole label, the start is empty and the
        // plain cut above stands.
        const QString start = metrics.elidedText(m_fullText.chopped(m_keptEnd), Qt::ElideRight,
                                                 available - metrics.horizontalAdvance(end));
        // With no room for a character before it, the end goes as well.
        if (start.size() > 1)
            shown = start + end;
    }
    // Compared with the label as given, since text() holds what withoutMnemonic() returned.
    if (shown != m_shown) {
        m_shown = shown;
        setText(withoutMnemonic(shown));
    }
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace stillwick
