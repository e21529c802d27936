/*
 * Lays out the timer screen as one scrolling column that holds an idle block (header, session
 * chooser, planner tasks) and an active session block, with one of the two showing at a time. The
 * constructor builds both blocks once; after that each changed() from the panel model leads to
 * render(), which swaps the blocks, moves the keyboard focus along with them and rebuilds the
 * planner rows if they differ. Starting a session from the chooser goes to the panel model, whose
 * next state brings up the active block.
 */
#include "TimerScreenView.h"

#include "shell/AppModel.h"
#include "views/common/SymbolProvider.h"
#include "views/session/ActiveSessionBlock.h"
#include "views/session/PlannerTaskRow.h"
#include "views/session/SessionChooserView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString readyText = QStringLiteral("Ready when you are");
const QString plannerHeading = QStringLiteral("Today in Verdale");

constexpr int idleSpacing = 18;
constexpr int headerSpacing = 6;
constexpr int chooserWidth = 420;
constexpr int plannerSpacing = 6;
constexpr int plannerInset = 4;

// Centres `inner` in the width, up to its maximum width.
QWidget *centred(QWidget *inner)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    // The stretch of 1 lets the widget grow before the empty sides do; once it reaches its maximum
    // width they share the rest equally. In the full 520 column, a chooser of 420 leaves 50 on
    // each side. An alignment flag would instead hold the widget at its size hint.
    layout->addWidget(inner, 1);
    layout->addStretch(0);
    return row;
}

} // namespace

TimerScreenView::TimerScreenView(SessionPanelModel *model, QWidget *parent)
    : QScrollArea(parent), m_model(model)
{
    setObjectName(QStringLiteral("timerScreen"));
    setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width, which the hidden horizontal scroll bar relies on: a
    // wider page would be cut off with no bar to reach the rest.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("timerScreenPage"));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(inset, inset, inset, inset);
    outer->setSpacing(0);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("timerScreenColumn"));
    content->setMaximumWidth(columnWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(centred(content));
    // Takes up the spare height, so the content stays at the top of a tall window.
    outer->addStretch(1);

    m_idle = new QWidget;
    m_idle->setObjectName(QStringLiteral("idleBlock"));
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(idleSpacing);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("idleHeader"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(headerSpacing);
    auto *symbol = new QLabel;
    const int side = Theme::symbolPixels(FontRole::promptTitle);
    symbol->setPixmap(
        SymbolProvider::icon(QStringLiteral("timer"), ColorRole::secondary).pixmap(QSize(side, side)));
    headerColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *ready = new QLabel(readyText);
    QFont title = Theme::font(FontRole::title2);
    title.setWeight(QFont::DemiBold);
    ready->setFont(title);
    headerColumn->addWidget(ready, 0, Qt::AlignHCenter);
    m_today = new QLabel;
    m_today->setObjectName(QStringLiteral("todayLine"));
    m_today->setFont(Theme::font(FontRole::callout));
    Theme::setTextRole(m_today, ColorRole::secondary);
    headerColumn->addWidget(m_today, 0, Qt::AlignHCenter);
    idle->addWidget(header);

    AppModel &hub = model->hub();
    m_chooserModel = new SessionChooserModel(SessionChooserModel::Style::compact, hub.modes(),
                                             hub.preferences(), std::nullopt, this);
    // Both callbacks hold the bare panel model pointer, which this screen does not own, so the
    // model must outlive the chooser.
    m_chooserModel->onStart = [model](const FocusMode &mode, double seconds) { model->start(mode, seconds); };
    m_chooserModel->onShowMainWindow = [model] { model->showMainWindow(); };
    m_chooser = new SessionChooserView(m_chooserModel);
    m_chooser->setMaximumWidth(chooserWidth);
    idle->addWidget(centred(m_chooser));

    m_planner = new QGroupBox(plannerHeading);
    m_planner->setObjectName(QStringLiteral("plannerBox"));
    m_planner->setMaximumWidth(chooserWidth);
    m_plannerRows = new QVBoxLayout(m_planner);
    m_plannerRows->setContentsMargins(plannerInset, plannerInset, plannerInset, plannerInset);
    m_plannerRows->setSpacing(plannerSpacing);
    idle->addWidget(centred(m_planner));
    column->addWidget(m_idle);

    m_active = new ActiveSessionBlock(model, content);
    column->addWidget(m_active);

    setWidget(page);
    connect(m_model, &SessionPanelModel::changed, this, [this] { render(m_model->state()); });
    // Draws the state the model already has; m_rendered is still false, so the equality check
    // cannot skip this first pass.
    render(m_model->state());
}

void TimerScreenView::render(const SessionPanelModel::State &state)
{
    if (m_rendered && state == m_state)
        return;
    // Worked out before m_state is overwritten, since afterwards the old rows are gone.
    const bool rowsChanged = !m_rendered || state.plannerRows != m_state.plannerRows;
    m_state = state;
    m_rendered = true;
    // A start or an end keeps the keyboard on the control that takes the pressed one's place, as
    // in the popover: given before the block that held it is hidden, else Qt hands it on to the
    // next control still shown, the sidebar.
    QWidget *focus = window()->focusWidget();
    // True just when the session became active while the focus was inside the idle block, for
    // example on its start button. Focus elsewhere, as in the sidebar, is not moved.
    const bool startedHere = state.isActive && focus && m_idle->isAncestorOf(focus);
    const bool endedHere = !state.isActive && focus && m_active->isAncestorOf(focus);
    // Hides the centring row around the box, not just the box: an empty row would still cost the
    // idle column its spacing of 18.
    m_planner->parentWidget()->setVisible(!state.plannerRows.isEmpty());
    (state.isActive ? static_cast<QWidget *>(m_active) : m_idle)->show();
    m_today->setText(state.todayLine);
    // Runs before firstControl() is asked for below, so the active block already reflects the new
    // state when it receives the focus.
    m_active->render(state);
    if (startedHere)
        m_active->firstControl()->setFocus(Qt::OtherFocusReason);
    if (endedHere)
        m_chooser->startButton()->setFocus(Qt::OtherFocusReason);
    // For a moment both blocks are shown, because a hidden widget cannot take the focus. The
    // leaving block is hidden only now that the focus has moved out of it.
    m_idle->setVisible(!state.isActive);
    m_active->setVisible(state.isActive);
    // A state that changes just the countdown stops here, so the row widgets, and any focus in
    // them, survive the ticks.
    if (!rowsChanged)
        return;
    // Deleting a widget also takes it out of m_plannerRows. The list must be cleared as well, or
    // the next rebuild would delete the same pointers again.
    qDeleteAll(m_plannerRowWidgets);
    m_plannerRowWidgets.clear();
    for (const SessionPanelModel::PlannerRow &row : state.plannerRows) {
        auto *widget = new PlannerTaskRow(row, m_model, m_planner);
        m_plannerRows->addWidget(widget);
        m_plannerRowWidgets.append(widget);
    }
}

} // namespace stillwick
