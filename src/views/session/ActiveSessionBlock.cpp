/*
 * Lays out the current session's controls and redraws them when render is handed a state. The
 * block does not listen to its panel model: its owner has to call render, while clicks on Pause,
 * Resume and End go directly to that model. The three strips below get models of their own and
 * refresh themselves. In the full layout they sit in a box, and an event filter on them keeps that
 * box shown just while at least one strip is not hidden.
 */
#include "ActiveSessionBlock.h"

#include "BlockingStripView.h"
#include "CycleStripView.h"
#include "VerdaleLinkStripView.h"
#include "shell/AppModel.h"
#include "views/common/Shown.h"
#include "views/common/SymbolLabel.h"
#include "views/common/SymbolProvider.h"
#include "views/common/TickingLabel.h"
#include "views/common/TimerRingView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace stillwick {
namespace {

const QString pauseText = QStringLiteral("Pause");
const QString resumeText = QStringLiteral("Resume");
const QString endText = QStringLiteral("End");

// Sizes that differ between the popover and the timer screen. The constructor picks one set by
// m_compact, which is fixed for the life of the block.
struct Metrics {
    int spacing;
    int controlSpacing;
    int controlMaximumWidth; // 0: the whole width
    FontRole lineFont;
};

constexpr Metrics compactMetrics{12, 8, 0, FontRole::caption};
constexpr Metrics fullMetrics{20, 10, 360, FontRole::callout};
constexpr int stripSpacing = 10;
constexpr int stripInset = 6;

// Buttons stretch sideways and keep their own height, so the two on show fill the row between
// them: at full size 360 - 10 = 350 pixels of button.
QPushButton *controlButton(const QString &name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Sizes the icon from the button's font, so call it once that font is final. A line height of 20
// gives 20 * 0.95 = 19 pixels a side.
void setSymbol(QPushButton *button, const QIcon &icon)
{
    const int side = qRound(QFontMetricsF(button->font()).height() * 0.95);
    button->setIcon(icon);
    button->setIconSize(QSize(side, side));
}

} // namespace

ActiveSessionBlock::ActiveSessionBlock(SessionPanelModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_compact(model->place() == SessionPanelModel::Place::popover)
{
    setObjectName(QStringLiteral("activeSession"));
    const Metrics &m = m_compact ? compactMetrics : fullMetrics;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.spacing);

    m_ring = new TimerRingView;
    m_ring->setOverWindowBackground(true);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);

    m_focused = new TickingLabel;
    m_focused->setObjectName(QStringLiteral("focusedLine"));
    m_focused->setFont(Theme::font(m.lineFont));
    m_focused->setAlignment(Qt::AlignHCenter);
    Theme::setTextRole(m_focused, ColorRole::secondary);
    column->addWidget(m_focused, 0, Qt::AlignHCenter);

    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("controlRow"));
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(m.controlSpacing);
    m_pause = controlButton(QStringLiteral("pauseButton"), pauseText);
    m_resume = controlButton(QStringLiteral("resumeButton"), resumeText);
    m_end = controlButton(QStringLiteral("endButton"), endText);
    for (QPushButton *button : {m_pause, m_resume, m_end})
        row->addWidget(button);
    // Resume is left out here: its tint arrives with the state, so render styles it.
    Theme::styleButton(m_pause, ButtonStyle::bordered, ControlSize::large, ColorRole::primary);
    Theme::styleButton(m_end, ButtonStyle::bordered, ControlSize::large, ColorRole::primary);
    setSymbol(m_pause, SymbolProvider::icon(QStringLiteral("pause.fill"), ColorRole::primary));
    setSymbol(m_end, SymbolProvider::icon(QStringLiteral("stop.fill"), ColorRole::primary));
    // A click changes nothing in the block itself; Pause and Resume trade places when render
    // receives the state that follows.
    connect(m_pause, &QPushButton::clicked, m_model, &SessionPanelModel::pause);
    connect(m_resume, &QPushButton::clicked, m_model, &SessionPanelModel::resume);
    connect(m_end, &QPushButton::clicked, m_model, &SessionPanelModel::end);
    // A centred widget gets no more than its size hint, which would shrink the row to its buttons.
    // Minimum and maximum are both set to 360, so the row keeps that width; the compact row, with
    // 0 here, spans the column instead.
    if (m.controlMaximumWidth > 0) {
        controls->setMaximumWidth(m.controlMaximumWidth);
        column->addWidget(controls, 0, Qt::AlignHCenter);
        controls->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        controls->setMinimumWidth(m.controlMaximumWidth);
    } else {
        column->addWidget(controls);
    }

    m_distractions =
        new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), m.lineFont, ColorRole::warning);
    m_distractions->setObjectName(QStringLiteral("distractionsLabel"));
    column->addWidget(m_distractions, 0, Qt::AlignHCenter);

    AppModel &hub = model->hub();
    QWidget *stripHolder = this;
    QVBoxLayout *strips = column;
    // The strips go straight into the block's own column unless the full layout swaps in the box
    // as their parent and its layout as their place.
    if (!m_compact) {
        auto *box = new QGroupBox(this);
        box->setObjectName(QStringLiteral("stripsBox"));
        strips = new QVBoxLayout(box);
        strips->setContentsMargins(stripInset, stripInset, stripInset, stripInset);
        strips->setSpacing(stripSpacing);
        column->addWidget(box);
        stripHolder = box;
    }
    // The strips render themselves while being constructed, so they need their parent by then: a
    // widget shown without one would open as a window of its own. Their models belong to the
    // block, not to the strip views.
    auto *link = new VerdaleLinkStripView(new VerdaleLinkStripModel(hub, this), m_compact, stripHolder);
    auto *blocking = new BlockingStripView(new BlockingStripModel(hub, this), m_compact, stripHolder);
    auto *cycle =
        new CycleStripView(new CycleStripModel(hub.cycle(), hub.preferences(), this), m_compact, stripHolder);
    // "Stop loop" leaves the keyboard on the session, where a Space pauses or resumes it.
    cycle->setKeyboardHeir([this] { return firstControl(); });
    // The link strip has to stay first: the loop below recognises the strip that spans the box by
    // its position in this list.
    m_strips = {link, blocking, cycle};
    // In the box the strips sit at the leading edge; the link strip spans it, its "Change" at
    // the far end.
    for (QWidget *strip : std::as_const(m_strips))
        strips->addWidget(strip, 0,
                          m_compact || strip == m_strips.first() ? Qt::Alignment() : Qt::AlignLeading);
    if (!m_compact) {
        // The box goes with its last strip, else an empty frame stays under the buttons.
        m_stripsBox = stripHolder;
        for (QWidget *strip : std::as_const(m_strips))
            strip->installEventFilter(this);
        // The strips settled their visibility in their constructors, before the filter was
        // installed, so the box is brought in line once by hand.
        showStripsBox();
    }
}

bool ActiveSessionBlock::eventFilter(QObject *watched, QEvent *event)
{
    // These two events follow a strip's own show or hide even while the box around it is hidden.
    // Plain Show events would not arrive then, and the box could not come back. Without a box no
    // filter is installed, so the null m_stripsBox is not reached.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        showStripsBox();
    return QWidget::eventFilter(watched, event);
}

void ActiveSessionBlock::showStripsBox()
{
    // Checks isHidden because a strip inside a hidden box is never isVisible; going by that, a box
    // once hidden would stay hidden.
    const bool any =
        std::any_of(m_strips.cbegin(), m_strips.cend(), [](QWidget *s) { return !s->isHidden(); });
    m_stripsBox->setVisible(any);
}

// Goes by the state last given to render, not by the model or by which button is on screen. The
// loop strip calls it when it hides and needs a place for the keyboard.
QWidget *ActiveSessionBlock::firstControl() const
{
    return m_state.isRunning ? m_pause : m_resume;
}

void ActiveSessionBlock::render(const SessionPanelModel::State &state)
{
    // The flag lets the first state through even if it equals the default one in m_state.
    if (m_rendered && state == m_state)
        return;
    // Stored before any widget is touched, so firstControl already answers for the new state.
    m_state = state;
    m_rendered = true;
    // Without a session only the ring is reset; the other widgets keep their last contents until
    // the next active state overwrites them.
    if (!state.isActive) {
        // The next session's ring starts from its own first frame, not this session's last.
        m_ring->clear();
        return;
    }
    m_ring->render(state.ring);
    m_focused->setTickingText(state.focusedLine);
    // The keyboard moves with the button: the next control is End, and a second Space would end
    // the session.
    showInPlaceOf(state.isRunning ? m_pause : m_resume, state.isRunning ? m_resume : m_pause);
    // Styled on every active state: one first drawn while idle has not been styled yet, and one
    // that showed a break keeps the break's tint until a session in another tint restyles it.
    Theme::styleButton(m_resume, ButtonStyle::prominent, ControlSize::large, state.tint);
    setSymbol(m_resume, SymbolProvider::icon(QStringLiteral("play.fill"),
                                             Theme::prominentLabel(state.tint, palette())));
    // Without distractions the label takes no room, and its old text is emptied too.
    m_distractions->setVisible(state.distractions.has_value());
    m_distractions->setText(state.distractions.value_or(QString()));
}

} // namespace stillwick
