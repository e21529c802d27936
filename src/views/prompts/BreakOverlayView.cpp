/*
 * Builds the break overlay's widgets once, then fills and hides them from the model's state. The
 * constructor lays out a busy indicator and a content column, connects the buttons to the model,
 * and renders the first state itself; after that each changed() from the model fetches a new state
 * and passes it to render(). Clicks go the other way, directly to the model's slots, and nothing
 * here changes the widgets in answer to them. Keyboard focus is set whenever the view is shown.
 */
#include "BreakOverlayView.h"

#include "shell/AppModel.h"
#include "views/common/BusyIndicator.h"
#include "views/common/SymbolProvider.h"
#include "views/common/SymbolView.h"
#include "views/common/TimerRingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString resumeText = QStringLiteral("Resume");
const QString skipBreakText = QStringLiteral("Skip break");

constexpr int partSpacing = 26;
constexpr int padding = 48;
constexpr int headerSpacing = 6;
constexpr int controlSpacing = 12;

} // namespace

BreakOverlayView::BreakOverlayView(BreakOverlayModel *model, QWidget *parent)
    : PromptView(model->hub().keyboard(), parent), m_model(model)
{
    setObjectName(QStringLiteral("breakOverlay"));
    // From here the view owns the model and deletes it with its other children. The model must not
    // be null: the base class has already been given its hub's keyboard.
    model->setParent(this);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);

    // The indicator and the content share one layout. render() hides one of them, and a hidden
    // widget takes no room, so the other gets the whole view.
    m_busy = new BusyIndicator;
    stack->addWidget(m_busy, 0, Qt::AlignCenter);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("breakContent"));
    stack->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(partSpacing);

    auto *header = new QVBoxLayout;
    header->setSpacing(headerSpacing);
    m_symbol = new SymbolView(Theme::symbolPixels(FontRole::promptTitle));
    m_symbol->setObjectName(QStringLiteral("breakSymbol"));
    header->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("breakTitle"));
    m_title->setFont(Theme::font(FontRole::promptTitle));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    // It takes the column's width (a label placed by alignment gets no height for its width
    // and loses its wrapped lines); render() widens the column for a longer title.
    header->addWidget(m_title);
    column->addLayout(header);

    m_ring = new TimerRingView;
    column->addWidget(m_ring, 0, Qt::AlignHCenter);

    m_nextStepRow = new QWidget;
    m_nextStepRow->setObjectName(QStringLiteral("nextStepRow"));
    auto *next = new QHBoxLayout(m_nextStepRow);
    next->setContentsMargins(0, 0, 0, 0);
    next->setSpacing(5);
    const QFont title3 = Theme::font(FontRole::title3);
    auto *nextSymbol = new SymbolView(qRound(QFontMetricsF(title3).height() * 0.95));
    nextSymbol->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"), ColorRole::secondary);
    next->addWidget(nextSymbol, 0, Qt::AlignVCenter);
    m_nextStep = new QLabel;
    m_nextStep->setObjectName(QStringLiteral("nextStepLabel"));
    m_nextStep->setFont(title3);
    Theme::setTextRole(m_nextStep, ColorRole::secondary);
    next->addWidget(m_nextStep, 0, Qt::AlignVCenter);
    column->addWidget(m_nextStepRow, 0, Qt::AlignHCenter);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(controlSpacing);
    // With the matching stretch at the end, this keeps the buttons centred whether "Resume" is
    // shown or hidden.
    controls->addStretch(1);
    m_resume = new QPushButton(resumeText);
    m_resume->setObjectName(QStringLiteral("resumeButton"));
    Theme::styleButton(m_resume, ButtonStyle::prominent, ControlSize::large, ColorRole::accent);
    m_resume->setIcon(SymbolProvider::icon(QStringLiteral("play.fill"),
                                           Theme::prominentLabel(ColorRole::accent, palette())));
    // Acts on its own: Return on it presses it, as a click does.
    m_resume->setAutoDefault(true);
    controls->addWidget(m_resume);
    m_skip = new QPushButton(skipBreakText);
    m_skip->setObjectName(QStringLiteral("skipBreakButton"));
    Theme::styleButton(m_skip, ButtonStyle::bordered, ControlSize::large, ColorRole::accent);
    // Outside a dialog only a default button answers Return and Enter.
    m_skip->setDefault(true);
    controls->addWidget(m_skip);
    controls->addStretch(1);
    column->addLayout(controls);

    connect(m_resume, &QPushButton::clicked, model, &BreakOverlayModel::resume);
    connect(m_skip, &QPushButton::clicked, model, &BreakOverlayModel::skipBreak);
    // The view is the connection's context, so the lambda is dropped when the view is destroyed.
    connect(model, &BreakOverlayModel::changed, this, [this] { render(m_model->state()); });
    // The model emits nothing for its initial state, so the first one is drawn here. It has to
    // come after the widgets above exist, since render() touches nearly all of them.
    render(model->state());
}

QWidget *BreakOverlayView::defaultControl() const
{
    // showEvent() gives this button the focus. "Skip break" suits that because render() never
    // hides it on its own, while "Resume" comes and goes with the pause.
    return m_skip;
}

void BreakOverlayView::showEvent(QShowEvent *event)
{
    PromptView::showEvent(event);
    // Taken up when its window becomes active.
    defaultControl()->setFocus(Qt::OtherFocusReason);
}

void BreakOverlayView::render(const BreakOverlayModel::State &state)
{
    m_busy->setVisible(!state.showsContent);
    m_content->setVisible(state.showsContent);
    // The hidden content keeps its last values. They are not seen again, because the next state
    // with a break overwrites them below.
    if (!state.showsContent)
        return;
    m_symbol->setSymbol(state.symbol, state.tint);
    m_title->setText(state.title);
    // One line up to twice the ring's width, wrapped beyond.
    const int titleWidth = QFontMetrics(m_title->font()).horizontalAdvance(state.title) + 1;
    // The cap is 320 * 2 = 640 pixels. A title measuring 300 sets a minimum of 301 and stays on
    // one line; one measuring 900 is held to 640 and may wrap. Set on each render, so a shorter
    // title lowers the minimum again.
    m_title->setMinimumWidth(qMin(titleWidth, int(BreakOverlayModel::ringDiameter) * 2));
    m_ring->render(state.ring);
    // A hidden row gives up its place in the column, so the buttons move up when no step is
    // coming.
    m_nextStepRow->setVisible(state.showsNextStep);
    m_nextStep->setText(state.nextStep);
    m_resume->setVisible(state.showsResume);
}

} // namespace stillwick
