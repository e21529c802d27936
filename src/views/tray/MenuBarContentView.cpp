/*
 * Builds the tray popover's column of widgets once, then keeps it in step with the session model
 * by showing, hiding and refilling those parts. Each change the model signals leads to render(),
 * which compares the new state with the last one drawn and switches between the idle parts and the
 * active session's block. Clicks go the other way: the chooser, the planner rows and the footer
 * call the model and leave the widgets alone. The last drawn state is kept, and firstControl()
 * answers from it.
 */
#include "MenuBarContentView.h"

#include "shell/AppModel.h"
#include "views/common/Divider.h"
#include "views/common/FormParts.h"
#include "views/common/SymbolProvider.h"
#include "views/session/ActiveSessionBlock.h"
#include "views/session/PlannerQuickStartRow.h"
#include "views/session/SessionChooserView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString readyText = QStringLiteral("Ready when you are");
const QString plannerHeading = QStringLiteral("Today in Verdale");
const QString statsText = QStringLiteral("Stats");
const QString quitText = QStringLiteral("Quit");

constexpr int spacing = 14;
constexpr int inset = 16;
constexpr int headerSpacing = 4;
constexpr int plannerSpacing = 8;
constexpr int warningSpacing = 8;

// The button is made without a parent; it gets one when the footer's layout is installed in the
// column.
QPushButton *footerButton(const QString &name, const QString &text, const QString &symbol)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFont(Theme::font(FontRole::callout));
    // The icon follows the text's size: a font 16 pixels high gives 15.2, rounded to a side of 15.
    const int side = qRound(QFontMetricsF(button->font()).height() * 0.95);
    button->setIcon(SymbolProvider::icon(symbol, ColorRole::accent));
    button->setIconSize(QSize(side, side));
    Theme::styleButton(button, ButtonStyle::borderless, ControlSize::regular, ColorRole::accent);
    return button;
}

} // namespace

// The model is kept as a plain pointer and not owned, so it has to outlive the view. Both the
// chooser and the active block must exist before the render() at the end, which touches both.
MenuBarContentView::MenuBarContentView(SessionPanelModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("menuBarContent"));
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    // With 16 on each side, the 288 wide popover leaves 256 for its contents.
    column->setContentsMargins(inset, inset, inset, inset);
    // The layout skips hidden widgets along with their gap, so parts that render() hides leave no
    // hole.
    column->setSpacing(spacing);

    m_saveWarning = new QWidget;
    m_saveWarning->setObjectName(QStringLiteral("saveWarning"));
    auto *warning = new QHBoxLayout(m_saveWarning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(warningSpacing);
    const int warningSide = Theme::symbolPixels(FontRole::callout);
    warning->addWidget(
        FormParts::symbol(QStringLiteral("exclamationmark.triangle.fill"), ColorRole::warning, warningSide),
        0, Qt::AlignTop);
    m_saveWarningText = FormParts::label(QString(), FontRole::callout, ColorRole::primary, true);
    m_saveWarningText->setObjectName(QStringLiteral("saveWarningText"));
    warning->addWidget(m_saveWarningText, 1);
    column->addWidget(m_saveWarning);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("idleHeader"));
    auto *header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(headerSpacing);
    auto *symbol = new QLabel;
    const int side = Theme::symbolPixels(FontRole::largeSymbol);
    symbol->setPixmap(
        SymbolProvider::icon(QStringLiteral("timer"), ColorRole::secondary).pixmap(QSize(side, side)));
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *ready = new QLabel(readyText);
    ready->setFont(Theme::font(FontRole::headline));
    header->addWidget(ready, 0, Qt::AlignHCenter);
    m_today = new QLabel;
    m_today->setObjectName(QStringLiteral("todayLine"));
    m_today->setFont(Theme::font(FontRole::caption));
    Theme::setTextRole(m_today, ColorRole::secondary);
    header->addWidget(m_today, 0, Qt::AlignHCenter);
    column->addWidget(m_header);

    AppModel &hub = model->hub();
    m_chooserModel = new SessionChooserModel(SessionChooserModel::Style::compact, hub.modes(),
                                             hub.preferences(), std::nullopt, this);
    // These callbacks hold the session model's pointer, not the view's, so a start goes straight
    // to the model.
    m_chooserModel->onStart = [model](const FocusMode &mode, double seconds) { model->start(mode, seconds); };
    m_chooserModel->onShowMainWindow = [model] { model->showMainWindow(); };
    m_chooser = new SessionChooserView(m_chooserModel);
    column->addWidget(m_chooser);

    m_plannerDivider = new Divider;
    column->addWidget(m_plannerDivider);
    m_planner = new QWidget;
    m_planner->setObjectName(QStringLiteral("plannerQuickStart"));
    m_plannerRows = new QVBoxLayout(m_planner);
    m_plannerRows->setContentsMargins(0, 0, 0, 0);
    m_plannerRows->setSpacing(plannerSpacing);
    auto *heading = new QLabel(plannerHeading);
    heading->setFont(Theme::font(FontRole::caption));
    Theme::setTextRole(heading, ColorRole::secondary);
    // The heading shares the rows' layout but is not listed in m_plannerRowWidgets, so it survives
    // when the rows are rebuilt.
    m_plannerRows->addWidget(heading);
    column->addWidget(m_planner);

    m_active = new ActiveSessionBlock(model, this);
    column->addWidget(m_active);

    column->addWidget(new Divider);
    auto *footer = new QHBoxLayout;
    QPushButton *stats = footerButton(QStringLiteral("statsButton"), statsText, QStringLiteral("chart.bar"));
    QPushButton *quit = footerButton(QStringLiteral("quitButton"), quitText, QStringLiteral("power"));
    connect(stats, &QPushButton::clicked, model, &SessionPanelModel::showMainWindow);
    connect(quit, &QPushButton::clicked, model, &SessionPanelModel::quit);
    footer->addWidget(stats);
    footer->addStretch(1);
    footer->addWidget(quit);
    column->addLayout(footer);

    connect(m_model, &SessionPanelModel::changed, this, [this] { render(m_model->state()); });
    // Until this first call the idle parts and the active block would all count as visible.
    render(m_model->state());
}

void MenuBarContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->shown();
}

// Reads the state last drawn rather than the model's, so the control belongs to the block on
// screen.
QWidget *MenuBarContentView::firstControl() const
{
    return m_state.isActive ? m_active->firstControl() : m_chooser->startButton();
}

void MenuBarContentView::render(const SessionPanelModel::State &state)
{
    // The flag matters for the first call: a first state equal to a default one would otherwise
    // return here with nothing set up.
    if (m_rendered && state == m_state)
        return;
    // Has to be worked out before m_state is overwritten on the next line.
    const bool rowsChanged = !m_rendered || state.plannerRows != m_state.plannerRows;
    m_state = state;
    m_rendered = true;
    const bool idle = !state.isActive;
    const bool planner = idle && !state.plannerRows.isEmpty();
    // A start or an end keeps the keyboard on the control that takes the pressed one's place:
    // Pause, or the chooser's Start. It goes there before the block that held it is hidden, as
    // Qt would hand it on to the next control still shown.
    QWidget *focus = window()->focusWidget();
    // isAncestorOf() is false for the widget itself, so this asks whether the focus lies inside
    // the part. With the focus on Stats or Quit, neither flag below is set and it stays there.
    const auto holds = [focus](const QWidget *part) { return focus && part->isAncestorOf(focus); };
    const bool startedHere = state.isActive && (holds(m_chooser) || holds(m_planner));
    const bool endedHere = idle && holds(m_active);
    m_saveWarning->setVisible(state.saveWarning.has_value());
    m_saveWarningText->setText(state.saveWarning.value_or(QString()));
    (state.isActive ? static_cast<QWidget *>(m_active) : m_chooser)->show();
    m_active->render(state);
    if (startedHere)
        m_active->firstControl()->setFocus(Qt::OtherFocusReason);
    if (endedHere)
        m_chooser->startButton()->setFocus(Qt::OtherFocusReason);
    m_active->setVisible(state.isActive);
    m_header->setVisible(idle);
    m_chooser->setVisible(idle);
    m_plannerDivider->setVisible(planner);
    m_planner->setVisible(planner);
    m_today->setText(state.todayLine);
    // When only the today line or the warning changed, the row buttons stay, along with any focus
    // on them.
    if (!rowsChanged)
        return;
    // Deleting a row also takes it out of the layout and its parent; the list must then be cleared
    // of the dead pointers.
    qDeleteAll(m_plannerRowWidgets);
    m_plannerRowWidgets.clear();
    // Rows made now join the end of the window's Tab order: they go after Start, above them.
    QWidget *above = m_chooser->startButton();
    for (const SessionPanelModel::PlannerRow &row : state.plannerRows) {
        auto *button = new PlannerQuickStartRow(row, m_planner);
        // Copied because the row belongs to the state passed in, which may be gone by the time of
        // a click.
        const QString taskID = row.taskID;
        connect(button, &QPushButton::clicked, m_model,
                [model = m_model, taskID] { model->startPlannerTask(taskID); });
        m_plannerRows->addWidget(button);
        m_plannerRowWidgets.append(button);
        // Chains each row to the one before: for rows A and B the order becomes Start, A, B.
        QWidget::setTabOrder(above, button);
        above = button;
    }
}

} // namespace stillwick
