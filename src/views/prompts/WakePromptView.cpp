/*
 * Builds the whole prompt once in the constructor, then rewrites only the parts that depend on the
 * model's state. A changed signal makes render take a fresh state and push it into the subtitle,
 * the paused controls, the Resume button and the chooser model, after which the fit is worked out
 * again. Clicks and the chooser's start go straight to the model, so no answer is kept here. The
 * fit object has to exist before the first render, which uses it unchecked.
 */
#include "WakePromptView.h"

#include "shell/AppModel.h"
#include "views/common/SymbolProvider.h"
#include "views/common/SymbolView.h"
#include "views/common/TypedText.h"
#include "views/session/SessionChooserModel.h"
#include "views/session/SessionChooserView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString welcomeText = QStringLiteral("Welcome back");
const QString endItText = QStringLiteral("End it");
const QString orStartNewText = QStringLiteral("or start something new");
const QString skipText = QStringLiteral("Skip");

constexpr int headerSpacing = 6;
constexpr int pausedSpacing = 14;
constexpr int resumeMinimumWidth = 260;
constexpr int buttonPadding = 6;
constexpr int dividerMaximumWidth = 420;
// The overlay chooser's grid at its widest, inside the padding.
constexpr int columnWidth = 620 + 2 * PromptFit::padding;

// A hairline in the separator colour, following the palette.
class Divider : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(ColorRole::separator, palette()));
    }
};

// Taller by the given padding above and below the label.
void padVertically(QPushButton *button)
{
    // Polishing applies the style and its font, so the height is measured on the button as it will
    // be drawn. A hint of 30 gives a minimum of 30 + 2 * 6 = 42.
    button->ensurePolished();
    button->setMinimumHeight(button->sizeHint().height() + 2 * buttonPadding);
}

} // namespace

WakePromptView::WakePromptView(WakePromptModel *model, QWidget *parent)
    : PromptView(model->hub().keyboard(), parent), m_model(model)
{
    setObjectName(QStringLiteral("wakePrompt"));
    // The view owns the model from here on, so the raw pointer that onStart captures below lasts
    // as long as the prompt is in use.
    model->setParent(this);
    setFixedWidth(columnWidth);
    // One snapshot feeds both the chooser model and the first render, so the two start from the
    // same mode ID.
    const WakePromptModel::State initial = model->state();

    auto *column = new QVBoxLayout(this);

    auto *header = new QVBoxLayout;
    header->setSpacing(headerSpacing);
    auto *symbol = new SymbolView(Theme::symbolPixels(FontRole::wakeSymbol));
    symbol->setObjectName(QStringLiteral("wakeSymbol"));
    symbol->setSymbol(QStringLiteral("sun.horizon.fill"), ColorRole::secondary);
    header->addWidget(symbol, 0, Qt::AlignHCenter);
    auto *welcome = new QLabel(welcomeText);
    welcome->setObjectName(QStringLiteral("wakeTitle"));
    welcome->setFont(Theme::font(FontRole::promptTitle));
    welcome->setAlignment(Qt::AlignHCenter);
    header->addWidget(welcome);
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("wakeSubtitle"));
    m_subtitle->setFont(Theme::font(FontRole::title3));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    // Wraps inside the fixed column width, so the height of this line depends on its text.
    m_subtitle->setWordWrap(true);
    Theme::setTextRole(m_subtitle, ColorRole::secondary);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    // The buttons, the divider and the line under it share one widget: a single setVisible in
    // render takes them all out, and defaultControl reads the same widget's hidden flag.
    m_pausedControls = new QWidget;
    m_pausedControls->setObjectName(QStringLiteral("pausedControls"));
    auto *paused = new QVBoxLayout(m_pausedControls);
    paused->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(pausedSpacing);
    buttons->addStretch(1);
    m_resume = new QPushButton;
    m_resume->setObjectName(QStringLiteral("resumeButton"));
    m_resume->setMinimumWidth(resumeMinimumWidth);
    // Outside a dialog only a default button answers Return and Enter.
    m_resume->setDefault(true);
    buttons->addWidget(m_resume);
    m_endIt = new QPushButton(endItText);
    m_endIt->setObjectName(QStringLiteral("endItButton"));
    m_endIt->setIcon(SymbolProvider::icon(QStringLiteral("stop.fill"), ColorRole::accent));
    Theme::styleButton(m_endIt, ButtonStyle::bordered, ControlSize::large, ColorRole::accent);
    padVertically(m_endIt);
    buttons->addWidget(m_endIt);
    buttons->addStretch(1);
    paused->addLayout(buttons);
    m_divider = new Divider;
    m_divider->setObjectName(QStringLiteral("wakeDivider"));
    m_divider->setFixedSize(dividerMaximumWidth, 1);
    paused->addWidget(m_divider, 0, Qt::AlignHCenter);
    m_orStartNew = new QLabel(orStartNewText);
    m_orStartNew->setObjectName(QStringLiteral("orStartNewLabel"));
    m_orStartNew->setFont(Theme::font(FontRole::callout));
    Theme::setTextRole(m_orStartNew, ColorRole::secondary);
    paused->addWidget(m_orStartNew, 0, Qt::AlignHCenter);
    column->addWidget(m_pausedControls);

    AppModel &hub = model->hub();
    m_chooserModel = new SessionChooserModel(SessionChooserModel::Style::overlay, hub.modes(),
                                             hub.preferences(), initial.initialModeID);
    m_chooserModel->onStart = [model](const FocusMode &mode, double seconds) { model->start(mode, seconds); };
    m_chooser = new SessionChooserView(m_chooserModel);
    // The view needs its model when it is made, so the model comes first, without a parent, and is
    // handed over here to be deleted with the view.
    m_chooserModel->setParent(m_chooser);
    column->addWidget(m_chooser);

    m_skip = new QPushButton(skipText);
    m_skip->setObjectName(QStringLiteral("skipButton"));
    Theme::styleButton(m_skip, ButtonStyle::link, ControlSize::large, ColorRole::secondary);
    column->addWidget(m_skip, 0, Qt::AlignHCenter);
    // Made this late because it takes the finished column, the paused layout and the chooser; that
    // is also why the member is optional.
    m_fit.emplace(this, column, QList<QBoxLayout *>{paused}, m_chooser);

    // Each acts on its own: Return on it presses it, as a click does.
    for (QPushButton *action : {m_endIt, m_skip})
        action->setAutoDefault(true);
    connect(m_resume, &QPushButton::clicked, model, &WakePromptModel::resume);
    connect(m_endIt, &QPushButton::clicked, model, &WakePromptModel::endPaused);
    connect(m_skip, &QPushButton::clicked, model, &WakePromptModel::skip);
    connect(model, &WakePromptModel::changed, this, [this] { render(m_model->state()); });
    render(initial);
}

// Asks isHidden, not isVisible: the flag set by render is right even before the window is on
// screen, when isVisible is still false for both candidates.
QWidget *WakePromptView::defaultControl() const
{
    return m_pausedControls->isHidden() ? static_cast<QWidget *>(m_chooser->startButton()) : m_resume;
}

void WakePromptView::showEvent(QShowEvent *event)
{
    PromptView::showEvent(event);
    // Taken up when its window becomes active.
    defaultControl()->setFocus(Qt::OtherFocusReason);
}

// Runs on every changed signal without comparing against the last state, so each step here has to
// be harmless when repeated.
void WakePromptView::render(const WakePromptModel::State &state)
{
    m_subtitle->setText(state.subtitle);
    m_pausedControls->setVisible(state.showsPausedControls);
    // A button reads a single ampersand in its text as a shortcut mark: passed raw, "R&D" would
    // show as "RD".
    m_resume->setText(withoutMnemonic(state.resumeLabel));
    // Styled here and not in the constructor because the tint comes with the state; the icon's
    // colour is derived from the same tint and has to follow it.
    Theme::styleButton(m_resume, ButtonStyle::prominent, ControlSize::large, state.resumeTint);
    m_resume->setIcon(SymbolProvider::icon(QStringLiteral("play.fill"),
                                           Theme::prominentLabel(state.resumeTint, palette())));
    // Clears the minimum left by the previous render before a new one is measured from the
    // restyled button.
    m_resume->setMinimumHeight(0);
    padVertically(m_resume);
    m_chooserModel->setInitialModeID(state.initialModeID);
    // Comes last: the subtitle, the paused controls and the button height set above all change how
    // much room the column needs.
    m_fit->refit();
}

} // namespace stillwick
