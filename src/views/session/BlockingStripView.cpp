/*
 * Shows one of two controls in the same centred place: the button that pauses blocking, or the
 * countdown with its Resume button. Clicks go to the model, and the strip changes when the model's
 * changed signal brings a new state to render.
 */
#include "BlockingStripView.h"

#include "views/common/Shown.h"
#include "views/common/SymbolLabel.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace stillwick {
namespace {

const QString pauseText = QStringLiteral("Pause blocking 5m");
const QString resumeText = QStringLiteral("Resume");
const QString pauseSymbol = QStringLiteral("eye.slash");
const QString pausedSymbol = QStringLiteral("eye");

constexpr int pausedSpacing = 6;

} // namespace

BlockingStripView::BlockingStripView(BlockingStripModel *model, bool isCompact, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("blockingStrip"));
    const FontRole font = isCompact ? FontRole::caption : FontRole::callout;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This stretch and its twin at the end of the row centre whichever control is on show.
    row->addStretch(1);

    m_pause = new QPushButton(pauseText);
    m_pause->setObjectName(QStringLiteral("pauseBlockingButton"));
    m_pause->setFont(Theme::font(font));
    // The icon follows the font: a line height of 16 gives 15.2, rounded to 15 pixels.
    const int side = qRound(QFontMetricsF(m_pause->font()).height() * 0.95);
    m_pause->setIcon(SymbolProvider::icon(pauseSymbol, ColorRole::accent));
    m_pause->setIconSize(QSize(side, side));
    Theme::styleButton(m_pause, ButtonStyle::link, ControlSize::regular, ColorRole::accent);
    connect(m_pause, &QPushButton::clicked, m_model, &BlockingStripModel::pauseBlocking);
    row->addWidget(m_pause);

    // Wrapping the label and Resume in one widget lets render swap both against the pause button
    // in one step.
    m_pausedRow = new QWidget;
    auto *paused = new QHBoxLayout(m_pausedRow);
    paused->setContentsMargins(0, 0, 0, 0);
    paused->setSpacing(pausedSpacing);
    m_paused = new SymbolLabel(pausedSymbol, font, ColorRole::warning);
    m_paused->setObjectName(QStringLiteral("blockingPausedLabel"));
    paused->addWidget(m_paused, 0, Qt::AlignVCenter);
    m_resume = new QPushButton(resumeText);
    m_resume->setObjectName(QStringLiteral("resumeBlockingButton"));
    m_resume->setFont(Theme::font(font));
    Theme::styleButton(m_resume, ButtonStyle::link, ControlSize::regular, ColorRole::accent);
    connect(m_resume, &QPushButton::clicked, m_model, &BlockingStripModel::resumeBlocking);
    paused->addWidget(m_resume, 0, Qt::AlignVCenter);
    row->addWidget(m_pausedRow);
    row->addStretch(1);

    connect(m_model, &BlockingStripModel::changed, this, [this] { render(m_model->state()); });
    render(m_model->state());
}

void BlockingStripView::render(const BlockingStripModel::State &state)
{
    // The default state is a hidden strip, so a first state that is hidden too would compare equal
    // and be skipped without the flag, leaving the strip and both controls as built.
    if (m_rendered && state == m_state)
        return;
    m_state = state;
    m_rendered = true;
    setShown(this, state.isVisible);
    // Also runs for a hidden strip, whose state has no paused text, so the strip comes back with
    // the pause button unless a pause is running by then.
    if (state.pausedText)
        showInPlaceOf(m_pausedRow, m_pause, m_resume);
    else
        showInPlaceOf(m_pause, m_pausedRow);
    m_paused->setText(state.pausedText.value_or(QString()));
}

} // namespace stillwick
