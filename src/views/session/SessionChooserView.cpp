#include "SessionChooserView.h"

#include "ModeCardButton.h"
#include "sessions/UuidText.h"
#include "views/common/AdaptiveGridLayout.h"
#include "views/common/ElidedButton.h"
#include "views/common/FormParts.h"
#include "views/common/SymbolProvider.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace stillwick {
namespace {

const QString customText = QStringLiteral("Custom");
const QString newModeText = QStringLiteral("New mode");

// What the two styles change, in pixels.
struct Metrics {
    int partSpacing;
    int minimumCell;
    int maximumCell; // 0: none
    int gridSpacing;
    int gridMaximumWidth; // 0: none
    int presetSpacing;
    int presetRowMaximumWidth; // 0: none
    int labelPadding;          // added above and below preset and Start labels
    int startMaximumWidth;     // 0: the full width
};

constexpr Metrics compactMetrics{10, 118, 0, 6, 0, 6, 0, 0, 0};
constexpr Metrics overlayMetrics{18, 140, 170, 14, 620, 10, 520, 6, 320};
constexpr int scrollingGridHeight = 180;
constexpr int customRowSpacing = 10;

QString modeObjectName(const QUuid &id)
{
    return QStringLiteral("mode/") + uuidText(id);
}

int symbolSizeFor(const QFont &font)
{
    return qRound(QFontMetricsF(font).height() * 0.95);
}

// Centres `inner` in a row of its own: it grows up to its maximum width, and what is left
// goes to both sides equally.
QWidget *centred(QWidget *inner)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    layout->addWidget(inner, 1);
    layout->addStretch(0);
    return row;
}

// A length typed past the longest becomes the longest: the spin box's own check turned the
// digit away, so that 300 read 30. Return takes the typed length and then does `onReturn`.
class MinutesField : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    std::function<void()> onReturn;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The spin box settles the typed text into its value first, and lets the key go by.
        QSpinBox::keyPressEvent(event);
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onReturn) {
            event->accept();
            onReturn();
        }
    }

    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state != QValidator::Invalid)
            return state;
        QStringView digits(input);
        if (digits.startsWith(prefix()))
            digits = digits.mid(prefix().size());
        if (digits.endsWith(suffix()))
            digits.chop(suffix().size());
        digits = digits.trimmed();
        bool ok = !digits.isEmpty() &&
                  std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
        const qlonglong value = ok ? digits.toLongLong(&ok) : 0;
        if (!ok || value <= maximum())
            return state;
        input = prefix() + textFromValue(maximum()) + suffix();
        pos = qMin(pos, int(input.size() - suffix().size()));
        return QValidator::Acceptable;
    }
};

} // namespace

SessionChooserView::SessionChooserView(SessionChooserModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_overlay(model->style() == SessionChooserModel::Style::overlay)
{
    setObjectName(QStringLiteral("sessionChooser"));
    const Metrics &m = m_overlay ? overlayMetrics : compactMetrics;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.partSpacing);
    // Holds the chooser's place in its window's Tab order: buttons made later (the modes and
    // presets come with the state) would otherwise go to its end. Never shown, so never a stop.
    m_tabPlace = new QWidget(this);
    m_tabPlace->setObjectName(QStringLiteral("chooserTabPlace"));
    m_tabPlace->setFocusPolicy(Qt::TabFocus);
    m_tabPlace->hide();

    m_modeGrid = new QWidget;
    m_modeGrid->setObjectName(QStringLiteral("modePicker"));
    m_modeLayout = new AdaptiveGridLayout(m.minimumCell, m.maximumCell, m.gridSpacing, m_modeGrid);
    if (m.gridMaximumWidth > 0)
        m_modeGrid->setMaximumWidth(m.gridMaximumWidth);
    m_modeScroll = new QScrollArea;
    m_modeScroll->setObjectName(QStringLiteral("modePickerScroll"));
    m_modeScroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the modes themselves; the page scrolls to the one that has the focus.
    m_modeScroll->setFocusPolicy(Qt::NoFocus);
    m_modeScroll->setWidgetResizable(true);
    m_modeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_modeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_modeScroll->viewport()->setAutoFillBackground(false);
    m_modeScroll->setWidget(m_modeGrid);
    // setWidget() turns the fill on; the prompts' translucent material must show through.
    m_modeGrid->setAutoFillBackground(false);
    m_modeScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m.gridMaximumWidth > 0) {
        m_modeScroll->setMaximumWidth(m.gridMaximumWidth);
        column->addWidget(centred(m_modeScroll));
    } else {
        column->addWidget(m_modeScroll);
    }

    if (!m_overlay) {
        m_newMode = new ElidedButton;
        m_newMode->setObjectName(QStringLiteral("newModeButton"));
        static_cast<ElidedButton *>(m_newMode)->setFullText(newModeText);
        m_newMode->setFont(partFont(false));
        m_newMode->setIcon(SymbolProvider::icon(QStringLiteral("plus"), ColorRole::secondary));
        m_newMode->setIconSize(QSize(symbolSizeFor(m_newMode->font()), symbolSizeFor(m_newMode->font())));
        Theme::styleButton(m_newMode, ButtonStyle::bordered, ControlSize::regular, ColorRole::secondary);
        connect(m_newMode, &QPushButton::clicked, m_model, &SessionChooserModel::showMainWindow);
    }

    m_presetRow = new QWidget;
    m_presetRow->setObjectName(QStringLiteral("presetRow"));
    m_presetLayout = new QHBoxLayout(m_presetRow);
    m_presetLayout->setContentsMargins(0, 0, 0, 0);
    m_presetLayout->setSpacing(m.presetSpacing);
    if (m.presetRowMaximumWidth > 0) {
        m_presetRow->setMaximumWidth(m.presetRowMaximumWidth);
        column->addWidget(centred(m_presetRow));
    } else {
        column->addWidget(m_presetRow);
    }

    auto *customRow = new QWidget;
    customRow->setObjectName(QStringLiteral("customRow"));
    auto *custom = new QHBoxLayout(customRow);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(customRowSpacing);
    custom->addStretch(1);
    m_customLabel = new QLabel(customText);
    m_customLabel->setObjectName(QStringLiteral("customLabel"));
    m_customLabel->setFont(partFont(false));
    Theme::setTextRole(m_customLabel, ColorRole::secondary);
    custom->addWidget(m_customLabel);
    if (m_overlay) {
        m_minusFive = new QPushButton;
        m_minusFive->setObjectName(QStringLiteral("minusFiveButton"));
        m_minusFive->setAccessibleName(QStringLiteral("-5"));
        m_minusFive->setIcon(SymbolProvider::icon(QStringLiteral("minus"), ColorRole::primary));
        Theme::styleButton(m_minusFive, ButtonStyle::bordered, ControlSize::large, ColorRole::secondary);
        m_minusFive->setAutoDefault(true);
        connect(m_minusFive, &QPushButton::clicked, m_model, [this] { m_model->stepBy(-5); });
        custom->addWidget(m_minusFive);
    }
    auto *minutes = new MinutesField;
    minutes->onReturn = [this] { m_model->start(); };
    m_stepper = minutes;
    m_stepper->setObjectName(QStringLiteral("minutesStepper"));
    m_stepper->setRange(SessionChooserModel::minimumMinutes, SessionChooserModel::maximumMinutes);
    m_stepper->setSingleStep(1);
    // Typed minutes count at each key: Start's label and the presets show the length Start
    // will use while it is being typed.
    m_stepper->setKeyboardTracking(true);
    m_stepper->setFont(partFont(true));
    m_stepper->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_stepper->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The timer screen and the prompts scroll.
    FormParts::keepValueFromPage(m_stepper);
    connect(m_stepper, &QSpinBox::valueChanged, m_model,
            [this](int value) { m_model->setStepperMinutes(value); });
    custom->addWidget(m_stepper);
    if (m_overlay) {
        m_plusFive = new QPushButton;
        m_plusFive->setObjectName(QStringLiteral("plusFiveButton"));
        m_plusFive->setAccessibleName(QStringLiteral("+5"));
        m_plusFive->setIcon(SymbolProvider::icon(QStringLiteral("plus"), ColorRole::primary));
        Theme::styleButton(m_plusFive, ButtonStyle::bordered, ControlSize::large, ColorRole::secondary);
        m_plusFive->setAutoDefault(true);
        connect(m_plusFive, &QPushButton::clicked, m_model, [this] { m_model->stepBy(5); });
        custom->addWidget(m_plusFive);
    }
    custom->addStretch(1);
    column->addWidget(customRow);

    m_start = new ElidedButton;
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setFont(partFont(false));
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, m_model, &SessionChooserModel::start);
    if (m.startMaximumWidth > 0) {
        // As wide as its label, up to the maximum.
        m_start->setMaximumWidth(m.startMaximumWidth);
        column->addWidget(m_start, 0, Qt::AlignHCenter);
    } else {
        m_start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(m_start);
    }

    connect(m_model, &SessionChooserModel::changed, this, [this] { render(m_model->state()); });
    render(m_model->state());
}

QPushButton *SessionChooserView::startButton() const
{
    return m_start;
}

QFont SessionChooserView::partFont(bool digits) const
{
    return Theme::font(m_overlay ? FontRole::title3 : FontRole::callout, digits);
}

void SessionChooserView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->appear();
}

void SessionChooserView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitModeScroll();
}

void SessionChooserView::render(const SessionChooserModel::State &state)
{
    if (m_rendered && state == m_state)
        return;
    const bool sameModes = m_rendered && m_state.modes.size() == state.modes.size() &&
                           std::equal(state.modes.begin(), state.modes.end(), m_state.modes.begin(),
                                      [](const auto &a, const auto &b) { return a.id == b.id; });
    const bool samePresets = m_rendered && m_state.presets.size() == state.presets.size() &&
                             std::equal(state.presets.begin(), state.presets.end(), m_state.presets.begin(),
                                        [](const auto &a, const auto &b) { return a.minutes == b.minutes; });
    if (!sameModes)
        buildModeButtons(state);
    if (!samePresets)
        buildPresets(state);
    if (!sameModes || !samePresets)
        orderTabs();
    m_state = state;
    m_rendered = true;
    updateModeButtons(state);

    const Metrics &m = m_overlay ? overlayMetrics : compactMetrics;
    for (qsizetype i = 0; i < m_presetButtons.size() && i < state.presets.size(); ++i) {
        const SessionChooserModel::Preset &preset = state.presets.at(i);
        QPushButton *button = m_presetButtons.at(i);
        button->setText(preset.label);
        Theme::styleButton(button, ButtonStyle::bordered,
                           m_overlay ? ControlSize::large : ControlSize::regular, preset.tint);
    }

    {
        const QSignalBlocker blocker(m_stepper);
        m_stepper->setSuffix(state.stepperSuffix);
        m_stepper->setValue(state.minutes);
    }

    // A long mode name is cut, never the length.
    m_start->setFullText(state.startLabel, state.startLength.size());
    m_start->setIcon(
        SymbolProvider::icon(state.startSymbol, Theme::prominentLabel(state.startTint, palette())));
    const int symbol = symbolSizeFor(m_start->font());
    m_start->setIconSize(QSize(symbol, symbol));
    Theme::styleButton(m_start, ButtonStyle::prominent, ControlSize::large, state.startTint);
    if (m.labelPadding > 0) {
        m_start->setMinimumHeight(0);
        m_start->setMinimumHeight(m_start->sizeHint().height() + 2 * m.labelPadding);
    }
    fitModeScroll();
}

void SessionChooserView::buildModeButtons(const SessionChooserModel::State &state)
{
    for (QAbstractButton *button : std::as_const(m_modeButtons)) {
        m_modeLayout->removeWidget(button);
        delete button;
    }
    m_modeButtons.clear();
    if (m_newMode)
        m_modeLayout->removeWidget(m_newMode);

    for (const SessionChooserModel::ModeItem &item : state.modes) {
        QAbstractButton *button = nullptr;
        if (m_overlay) {
            button = new ModeCardButton;
        } else {
            auto *chip = new ElidedButton;
            chip->setFont(partFont(false));
            const int symbol = symbolSizeFor(chip->font());
            chip->setIconSize(QSize(symbol, symbol));
            chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button = chip;
        }
        button->setObjectName(modeObjectName(item.id));
        const QUuid id = item.id;
        connect(button, &QAbstractButton::clicked, m_model, [this, id] { m_model->chooseMode(id); });
        m_modeLayout->addWidget(button);
        m_modeButtons.append(button);
    }
    if (m_newMode) {
        m_newMode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_modeLayout->addWidget(m_newMode);
    }
}

void SessionChooserView::updateModeButtons(const SessionChooserModel::State &state)
{
    for (qsizetype i = 0; i < m_modeButtons.size() && i < state.modes.size(); ++i) {
        const SessionChooserModel::ModeItem &item = state.modes.at(i);
        if (auto *card = dynamic_cast<ModeCardButton *>(m_modeButtons.at(i))) {
            // The card's border and symbol take the mode's own colour when chosen.
            card->setContent(item.name, item.detail, item.symbolName, item.tint, item.isSelected);
            continue;
        }
        auto *chip = static_cast<ElidedButton *>(m_modeButtons.at(i));
        chip->setFullText(item.name);
        chip->setIcon(SymbolProvider::icon(item.symbolName, item.tint));
        chip->setCheckable(true);
        chip->setChecked(item.isSelected);
        Theme::styleButton(chip, ButtonStyle::bordered, ControlSize::regular, item.tint);
    }
}

void SessionChooserView::buildPresets(const SessionChooserModel::State &state)
{
    qDeleteAll(m_presetButtons);
    m_presetButtons.clear();
    const Metrics &m = m_overlay ? overlayMetrics : compactMetrics;
    for (const SessionChooserModel::Preset &preset : state.presets) {
        auto *button = new QPushButton(preset.label);
        button->setObjectName(QStringLiteral("preset/") + QString::number(preset.minutes));
        button->setFont(partFont(true));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumWidth(0);
        if (m_overlay)
            button->setAutoDefault(true);
        const qint64 minutes = preset.minutes;
        connect(button, &QPushButton::clicked, m_model, [this, minutes] { m_model->choosePreset(minutes); });
        m_presetLayout->addWidget(button, 1);
        m_presetButtons.append(button);
        if (m.labelPadding > 0) {
            Theme::styleButton(button, ButtonStyle::bordered, ControlSize::large, preset.tint);
            button->ensurePolished();
            button->setMinimumHeight(button->sizeHint().height() + 2 * m.labelPadding);
        }
    }
}

void SessionChooserView::orderTabs()
{
    // As drawn: the modes, "New mode", the presets, the custom length, Start.
    QList<QWidget *> order(m_modeButtons.cbegin(), m_modeButtons.cend());
    if (m_newMode)
        order.append(m_newMode);
    order.append(QList<QWidget *>(m_presetButtons.cbegin(), m_presetButtons.cend()));
    for (QWidget *widget : {static_cast<QWidget *>(m_minusFive), static_cast<QWidget *>(m_stepper),
                            static_cast<QWidget *>(m_plusFive), static_cast<QWidget *>(m_start)}) {
        if (widget)
            order.append(widget);
    }
    QWidget *previous = m_tabPlace;
    for (QWidget *widget : std::as_const(order)) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void SessionChooserView::setModeRoom(int height)
{
    if (height == m_modeRoom)
        return;
    m_modeRoom = height;
    fitModeScroll();
}

int SessionChooserView::modeGridHeight() const
{
    return m_modeScroll->height();
}

void SessionChooserView::fitModeScroll()
{
    // The grid at its natural height, up to its room: at most 180 from the scrolling count on, and
    // what its owner gives it (a row at least) when it has less; the rest scrolls.
    const bool scrolls = m_state.scrollsModes || m_modeRoom < QWIDGETSIZE_MAX;
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (m_modeScroll->verticalScrollBarPolicy() != policy)
        m_modeScroll->setVerticalScrollBarPolicy(policy);
    // The scroll bar, and a gap before it, do not cost the grid a column.
    const int bar = m_modeScroll->verticalScrollBar()->sizeHint().width();
    const int barGap = 6;
    const int barRoom = scrolls ? bar + barGap : 0;
    const Metrics &m = m_overlay ? overlayMetrics : compactMetrics;
    if (m.gridMaximumWidth > 0) {
        // A grid of a width of its own (the cards) keeps it: the bar goes beside it, and as much
        // room on its other side keeps it centred.
        m_modeLayout->setContentsMargins(barRoom, 0, scrolls ? barGap : 0, 0);
        m_modeGrid->setMaximumWidth(m.gridMaximumWidth + barRoom + (scrolls ? barGap : 0));
        m_modeScroll->setMaximumWidth(m.gridMaximumWidth + 2 * barRoom);
    } else {
        // A grid as wide as the chooser gives the bar its room and counts it as its own when it
        // chooses its columns.
        m_modeLayout->setContentsMargins(0, 0, scrolls ? barGap : 0, 0);
        m_modeLayout->setColumnAllowance(barRoom);
    }

    const int width = m_modeScroll->width() > 0 ? m_modeScroll->width() : sizeHint().width();
    int room = m_state.scrollsModes ? scrollingGridHeight : QWIDGETSIZE_MAX;
    if (m_modeRoom < room) {
        const int row = m_modeButtons.isEmpty() ? 0 : m_modeButtons.constFirst()->sizeHint().height();
        room = qMax(m_modeRoom, row);
    }
    int content = m_modeLayout->heightForWidth(width);
    if (scrolls && content > room) {
        // Chosen as if the bar took no room; laid out beside it.
        content = m_modeLayout->heightForWidth(width - bar);
    }
    const int height = qMin(content, room);
    if (m_modeScroll->height() == height)
        return;
    m_modeScroll->setFixedHeight(height);
    // Measured at once by an owner fitting its screen, before the layouts' own pass comes round.
    for (QWidget *widget = m_modeScroll->parentWidget(); widget && widget != parentWidget();
         widget = widget->parentWidget())
        widget->updateGeometry();
}

} // namespace stillwick
