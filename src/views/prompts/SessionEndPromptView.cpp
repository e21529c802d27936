#include "SessionEndPromptView.h"

#include "shell/AppModel.h"
#include "views/common/SymbolView.h"
#include "views/session/SessionChooserModel.h"
#include "views/session/SessionChooserView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString startNowText = QStringLiteral("Start now");
const QString notNowText = QStringLiteral("Not now");
const QString stopForNowText = QStringLiteral("Stop for now");

constexpr int headerSpacing = 6;
constexpr int rowSpacing = 12;
// The overlay chooser's grid at its widest, inside the padding.
constexpr int columnWidth = 620 + 2 * PromptFit::padding;

QLabel *centredLabel(const QString &name, FontRole font, ColorRole role)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setFont(Theme::font(font));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    Theme::setTextRole(label, role);
    return label;
}

} // namespace

SessionEndPromptView::SessionEndPromptView(SessionEndPromptModel *model, QWidget *parent)
    : PromptView(model->hub().keyboard(), parent), m_model(model)
{
    setObjectName(QStringLiteral("sessionEndPrompt"));
    model->setParent(this);
    setFixedWidth(columnWidth);
    const SessionEndPromptModel::State initial = model->state();

    auto *column = new QVBoxLayout(this);

    auto *header = new QVBoxLayout;
    header->setSpacing(headerSpacing);
    m_symbol = new SymbolView(Theme::symbolPixels(FontRole::promptTitle));
    m_symbol->setObjectName(QStringLiteral("promptSymbol"));
    header->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title = centredLabel(QStringLiteral("promptTitle"), FontRole::promptTitle, ColorRole::primary);
    header->addWidget(m_title);
    m_summary = centredLabel(QStringLiteral("promptSummary"), FontRole::title3, ColorRole::secondary);
    header->addWidget(m_summary);
    column->addLayout(header);

    AppModel &hub = model->hub();
    m_chooserModel = new SessionChooserModel(SessionChooserModel::Style::overlay, hub.modes(),
                                             hub.preferences(), initial.suggestedModeID);
    m_chooserModel->onInteraction = [model] { model->chooserTouched(); };
    m_chooserModel->onStart = [model](const FocusMode &mode, double seconds) { model->start(mode, seconds); };
    m_chooser = new SessionChooserView(m_chooserModel);
    m_chooserModel->setParent(m_chooser);
    column->addWidget(m_chooser);

    m_nextUpRow = new QWidget;
    m_nextUpRow->setObjectName(QStringLiteral("nextUpRow"));
    auto *row = new QHBoxLayout(m_nextUpRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowSpacing);
    row->addStretch(1);
    const QFont callout = Theme::font(FontRole::callout);
    auto *label = new QHBoxLayout;
    label->setSpacing(5);
    m_nextUpSymbol = new SymbolView(qRound(QFontMetricsF(callout).height() * 0.95));
    m_nextUpSymbol->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"), ColorRole::primary);
    label->addWidget(m_nextUpSymbol, 0, Qt::AlignVCenter);
    m_nextUp = new QLabel;
    m_nextUp->setObjectName(QStringLiteral("nextUpLabel"));
    m_nextUp->setFont(callout);
    label->addWidget(m_nextUp, 0, Qt::AlignVCenter);
    row->addLayout(label);
    m_startsIn = new QLabel;
    m_startsIn->setObjectName(QStringLiteral("startsInLabel"));
    m_startsIn->setFont(Theme::font(FontRole::callout, true));
    Theme::setTextRole(m_startsIn, ColorRole::secondary);
    row->addWidget(m_startsIn, 0, Qt::AlignVCenter);
    m_startNow = new QPushButton(startNowText);
    m_startNow->setObjectName(QStringLiteral("startNowButton"));
    m_startNow->setFont(callout);
    Theme::styleButton(m_startNow, ButtonStyle::bordered, ControlSize::regular, ColorRole::accent);
    row->addWidget(m_startNow, 0, Qt::AlignVCenter);
    m_notNow = new QPushButton(notNowText);
    m_notNow->setObjectName(QStringLiteral("notNowButton"));
    m_notNow->setFont(callout);
    Theme::styleButton(m_notNow, ButtonStyle::link, ControlSize::regular, ColorRole::accent);
    row->addWidget(m_notNow, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(m_nextUpRow);

    m_stopForNow = new QPushButton(stopForNowText);
    m_stopForNow->setObjectName(QStringLiteral("stopForNowButton"));
    Theme::styleButton(m_stopForNow, ButtonStyle::link, ControlSize::large, ColorRole::secondary);
    column->addWidget(m_stopForNow, 0, Qt::AlignHCenter);
    m_fit.emplace(this, column, QList<QBoxLayout *>{}, m_chooser);

    // Each acts on its own: Return on it presses it, as a click does.
    for (QPushButton *action : {m_startNow, m_notNow, m_stopForNow})
        action->setAutoDefault(true);
    connect(m_startNow, &QPushButton::clicked, model, &SessionEndPromptModel::startNow);
    connect(m_notNow, &QPushButton::clicked, model, &SessionEndPromptModel::notNow);
    connect(m_stopForNow, &QPushButton::clicked, model, &SessionEndPromptModel::stopForNow);
    connect(model, &SessionEndPromptModel::changed, this, [this] { render(m_model->state()); });
    render(initial);
}

QWidget *SessionEndPromptView::defaultControl() const
{
    return m_chooser->startButton();
}

void SessionEndPromptView::showEvent(QShowEvent *event)
{
    PromptView::showEvent(event);
    // Taken up when its window becomes active.
    defaultControl()->setFocus(Qt::OtherFocusReason);
}

void SessionEndPromptView::render(const SessionEndPromptModel::State &state)
{
    m_symbol->setSymbol(state.symbol, state.tint);
    m_title->setText(state.title);
    m_summary->setText(state.summary);
    m_chooserModel->setInitialModeID(state.suggestedModeID);
    m_nextUpRow->setVisible(state.showsNextUp);
    m_nextUp->setText(state.nextUp);
    m_startsIn->setVisible(state.isCountingDown);
    m_startsIn->setText(state.startsIn);
    m_notNow->setVisible(state.isCountingDown);
    m_fit->refit();
}

} // namespace stillwick
