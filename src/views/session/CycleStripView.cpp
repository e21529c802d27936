/*
 * Draws the loop's round as a row of dots, with the next step and "Stop loop" beneath it. The
 * model's changed signal leads to render, which passes the counts to the dots widget and drops
 * states equal to the last one. When the strip hides, it offers the keyboard to the widget named
 * by the heir callback, if one was set.
 */
#include "CycleStripView.h"

#include "views/common/Shown.h"
#include "views/common/SymbolLabel.h"
#include "views/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString roundText = QStringLiteral("round");
const QString stopLoopText = QStringLiteral("Stop loop");
const QString loopSymbol = QStringLiteral("arrow.triangle.2.circlepath");

constexpr int rowSpacing = 6;
constexpr int roundSpacing = 5;
constexpr int nextSpacing = 8;
constexpr int dotSide = 7;
constexpr qreal emptyDotOpacity = 0.28;

} // namespace

// One filled circle per focus session of the round: today's in the accent colour.
class CycleStripView::Dots : public QWidget {
public:
    Dots()
    {
        setObjectName(QStringLiteral("roundDots"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void set(int count, int filled)
    {
        if (count == m_count && filled == m_filled)
            return;
        m_count = count;
        m_filled = filled;
        // Four dots take 4 * 7 + 3 * 5 = 43 pixels. With no dots the formula would give -5, hence
        // the separate 0.
        setFixedSize(m_count > 0 ? m_count * dotSide + (m_count - 1) * roundSpacing : 0, dotSide);
        // The dots are painted, not text, so this name is what a screen reader has to go on, such
        // as "3 of 4".
        setAccessibleName(QStringLiteral("%1 of %2").arg(m_filled).arg(m_count));
        update();
    }

    int filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor empty = Theme::color(ColorRole::secondary, palette());
        // Scales the colour's own alpha instead of replacing it, so a role colour that is already
        // translucent gets fainter still: 0.5 becomes 0.14.
        empty.setAlphaF(empty.alphaF() * emptyDotOpacity);
        for (int i = 0; i < m_count; ++i) {
            painter.setBrush(i < m_filled ? Theme::color(ColorRole::accent, palette()) : empty);
            // Dots start 7 + 5 = 12 pixels apart, at 0, 12, 24 and 36 for four of them; the last
            // ends at 43, the width fixed in set().
            painter.drawEllipse(QRectF(i * (dotSide + roundSpacing), 0, dotSide, dotSide));
        }
    }

private:
    int m_count = 0;
    int m_filled = 0;
};

CycleStripView::CycleStripView(CycleStripModel *model, bool isCompact, QWidget *parent)
    : QWidget(parent), m_model(model), m_dots(new Dots)
{
    setObjectName(QStringLiteral("cycleStrip"));
    const FontRole textFont = isCompact ? FontRole::caption : FontRole::callout;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);

    auto *roundRow = new QHBoxLayout;
    roundRow->setSpacing(roundSpacing);
    roundRow->addStretch(1);
    roundRow->addWidget(m_dots, 0, Qt::AlignVCenter);
    auto *round = new QLabel(roundText);
    round->setObjectName(QStringLiteral("roundLabel"));
    round->setFont(Theme::font(FontRole::caption2));
    round->setContentsMargins(2, 0, 0, 0);
    Theme::setTextRole(round, ColorRole::secondary);
    roundRow->addWidget(round, 0, Qt::AlignVCenter);
    roundRow->addStretch(1);
    // The dots and the label were made without a parent; adding the row to the strip's layout
    // gives them one.
    column->addLayout(roundRow);

    auto *nextRow = new QHBoxLayout;
    nextRow->setSpacing(nextSpacing);
    nextRow->addStretch(1);
    m_next = new SymbolLabel(loopSymbol, textFont, ColorRole::secondary);
    m_next->setObjectName(QStringLiteral("nextStepLabel"));
    nextRow->addWidget(m_next, 0, Qt::AlignVCenter);
    m_stop = new QPushButton(stopLoopText);
    m_stop->setObjectName(QStringLiteral("stopLoopButton"));
    m_stop->setFont(Theme::font(textFont));
    Theme::styleButton(m_stop, ButtonStyle::link, ControlSize::regular, ColorRole::accent);
    // Stopping does not hide the strip directly: the model's changed signal follows, and render
    // then finds the state invisible.
    connect(m_stop, &QPushButton::clicked, m_model, &CycleStripModel::stopLoop);
    nextRow->addWidget(m_stop, 0, Qt::AlignVCenter);
    nextRow->addStretch(1);
    column->addLayout(nextRow);

    connect(m_model, &CycleStripModel::changed, this, [this] { render(m_model->state()); });
    render(m_model->state());
}

void CycleStripView::render(const CycleStripModel::State &state)
{
    // Skipping equal states avoids needless work on signals that change nothing shown; the flag
    // keeps the very first one from being skipped.
    if (m_rendered && state == m_state)
        return;
    m_state = state;
    m_rendered = true;
    // The heir is asked for at the moment of hiding, so it can name the control that is right by
    // then. During the constructor's own render no heir is set yet, and null is passed.
    if (state.isVisible)
        setShown(this, true);
    else
        hideKeepingKeyboard(this, m_keyboardHeir ? m_keyboardHeir() : nullptr);
    // Carried out for a hidden strip as well: its state has zero dots and no next step, so nothing
    // old is left when it returns.
    m_dots->set(state.dotCount, state.filledDots);
    m_next->setVisible(state.nextStep.has_value());
    m_next->setText(state.nextStep.value_or(QString()));
}

} // namespace stillwick
