/*
 * Builds the screen's widgets once, then keeps them in step with the model by redrawing from a
 * full State whenever changed() arrives. Clicks go to the model and come back as a new state; no
 * button alters the screen directly. The last drawn state is kept, so an equal one costs nothing
 * and a longer list only gains its new rows. Two things live outside that state: the keyboard
 * focus, lent out while a run disables its button, and the palette, whose change forces a full
 * redraw.
 */
#include "DiagnosticsView.h"

#include "views/common/BusyIndicator.h"
#include "views/common/SymbolProvider.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace stillwick {
namespace {

constexpr int headerPadding = 16;
constexpr int headerSpacing = 12;
constexpr int lineSpacing = 2;
constexpr int rowSpacing = 10;
constexpr int rowPadding = 2;
constexpr int listInset = headerPadding; // rows line up with the header's edges
constexpr int symbolColumn = 20;
constexpr int emptySymbolPixels = 48;
constexpr int emptyDescriptionWidth = 420;

// Made without a parent; the layout it is added to puts it under the widget that layout belongs
// to, and it is deleted with that widget.
QLabel *label(const QString &name, FontRole font, ColorRole role)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setFont(Theme::font(font));
    Theme::setTextRole(l, role);
    return l;
}

QFrame *separator()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("diagnosticsDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the palette's foreground colour, hence a text role on
    // something that holds no text.
    Theme::setTextRole(line, ColorRole::separator);
    return line;
}

} // namespace

DiagnosticsView::DiagnosticsView(DiagnosticsModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("diagnosticsScreen"));
    // From here the model is deleted with this widget as its QObject child, so a caller must not
    // delete it as well or keep using it after the view is gone.
    m_model->setParent(this);
    // A function set before the view was built stays, which lets a caller capture the text without
    // touching the desktop's clipboard.
    if (!m_model->copyText)
        m_model->copyText = [](const QString &text) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("diagnosticsHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    headerRow->setSpacing(headerSpacing);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(lineSpacing);
    m_title = label(QStringLiteral("diagnosticsTitle"), FontRole::headline, ColorRole::primary);
    m_subtitle = label(QStringLiteral("diagnosticsSubtitle"), FontRole::caption, ColorRole::secondary);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The texts take all the spare width, which keeps both buttons at the right edge.
    headerRow->addLayout(texts, 1);
    m_copy = new QPushButton;
    m_copy->setObjectName(QStringLiteral("copyReportButton"));
    Theme::styleButton(m_copy, ButtonStyle::bordered, ControlSize::regular, ColorRole::primary);
    headerRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    m_run = new QPushButton;
    m_run->setObjectName(QStringLiteral("runAllButton"));
    Theme::styleButton(m_run, ButtonStyle::prominent, ControlSize::regular, ColorRole::accent);
    // A layout on the button itself centres the spinner over it and makes it the button's child.
    auto *runInside = new QHBoxLayout(m_run);
    runInside->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusyIndicator(nullptr, BusyIndicator::smallSide);
    m_spinner->setObjectName(QStringLiteral("runSpinner"));
    // It turns while the button is disabled.
    m_spinner->setColor(Theme::prominentLabel(ColorRole::accent, palette(), false));
    runInside->addWidget(m_spinner, 0, Qt::AlignCenter);
    headerRow->addWidget(m_run, 0, Qt::AlignVCenter);
    outer->addWidget(header);
    outer->addWidget(separator());

    // The order of the pages matters: render() picks them by number, 0 for the empty view and 1
    // for the list, and looks up the empty view's labels in page 0.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("diagnosticsBody"));
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("nothingCheckedView"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    m_emptySymbol = new QLabel;
    m_emptySymbol->setObjectName(QStringLiteral("nothingCheckedSymbol"));
    emptyColumn->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    auto *emptyTitle = label(QStringLiteral("nothingCheckedTitle"), FontRole::title3, ColorRole::primary);
    emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle);
    auto *emptyDescription =
        label(QStringLiteral("nothingCheckedDescription"), FontRole::callout, ColorRole::secondary);
    emptyDescription->setAlignment(Qt::AlignHCenter);
    emptyDescription->setWordWrap(true);
    // Placed by alignment, a wrapping label gets the width and height of its own size hint
    // and loses its last lines; between stretches it takes the width and the height for it. It
    // stretches first, so it is as wide as it may be before the stretches share what is left
    // (stretching alike, the three would split the row and wrap the text at a third of it).
    emptyDescription->setMaximumWidth(emptyDescriptionWidth);
    emptyDescription->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *descriptionRow = new QHBoxLayout;
    descriptionRow->addStretch(0);
    descriptionRow->addWidget(emptyDescription, 1);
    descriptionRow->addStretch(0);
    emptyColumn->addLayout(descriptionRow);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("diagnosticsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport. With the horizontal bar off, that is what makes
    // long details wrap instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsPage = new QWidget;
    m_rowsPage->setObjectName(QStringLiteral("diagnosticsRows"));
    auto *page = new QVBoxLayout(m_rowsPage);
    page->setContentsMargins(listInset, listInset, listInset, listInset);
    page->setSpacing(0);
    // Holds rows and nothing else, so a position in this layout is also a position in state.rows.
    // The stretch that pushes the rows to the top belongs to the outer page layout for that
    // reason.
    m_rows = new QVBoxLayout;
    // 5 pixels between rows; with the 2 of padding below one row and above the next, their
    // contents stand 9 apart.
    m_rows->setSpacing(rowSpacing / 2);
    page->addLayout(m_rows);
    page->addStretch(1);
    scroll->setWidget(m_rowsPage);
    m_body->addWidget(scroll);
    outer->addWidget(m_body, 1);

    connect(m_run, &QPushButton::clicked, m_model, &DiagnosticsModel::run);
    connect(m_copy, &QPushButton::clicked, m_model, &DiagnosticsModel::copyReport);
    connect(m_model, &DiagnosticsModel::changed, this, &DiagnosticsView::render);
    // The model sends no signal for the state it already has, so the first drawing is asked for
    // here, once every widget exists.
    render();
}

// Builds a row from its values alone and never updates it: when a value changes, render() deletes
// the widget and calls this again. The caller must add the result to a layout, since it has no
// parent yet.
QWidget *DiagnosticsView::makeRow(const DiagnosticsModel::Row &row)
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("row/") + row.title);
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(0, rowPadding, 0, rowPadding);
    line->setSpacing(rowSpacing);
    auto *symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("status"));
    // A pixmap does not tell which symbol it was made from, so the name is kept beside it as a
    // property.
    symbol->setProperty("symbolName", row.symbol);
    const int side = Theme::symbolPixels(FontRole::body);
    symbol->setPixmap(SymbolProvider::icon(row.symbol, row.color).pixmap(QSize(side, side)));
    // The same width for every symbol, so the titles start at one edge.
    symbol->setFixedWidth(symbolColumn);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(lineSpacing);
    auto *title = label(QStringLiteral("title"), FontRole::body, ColorRole::primary);
    title->setText(row.title);
    auto *detail = label(QStringLiteral("detail"), FontRole::caption, ColorRole::secondary);
    detail->setText(row.detail);
    detail->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    if (row.fix) {
        auto *fix = new QPushButton(row.fixTitle);
        fix->setObjectName(QStringLiteral("fix"));
        Theme::styleButton(fix, ButtonStyle::bordered, ControlSize::small, ColorRole::accent);
        // Copied for the click handler, which runs long after the row reference has ended.
        const DiagnosticFix which = *row.fix;
        connect(fix, &QPushButton::clicked, m_model, [this, which] { m_model->applyFix(which); });
        line->addWidget(fix, 0, Qt::AlignTop);
    }
    return widget;
}

// Brings the widgets to the model's present state. It can be called at any time and any number of
// times; what was drawn last decides how much work is left.
void DiagnosticsView::render()
{
    const DiagnosticsModel::State state = m_model->state();
    if (m_rendered && state == m_shown)
        return;
    m_title->setText(state.title);
    m_subtitle->setText(state.subtitle);
    // A hidden label takes no room or spacing in the layout, so the title is then centred against
    // the buttons by itself.
    m_subtitle->setVisible(!state.subtitle.isEmpty());
    m_copy->setText(state.copyTitle);
    m_copy->setVisible(state.showsCopy);
    m_run->setText(state.isRunning ? QString() : state.runTitle);
    // Read before setEnabled(), because disabling a focused widget moves the focus away and the
    // answer would then be no.
    const bool runHadKeys = m_run->hasFocus();
    m_run->setEnabled(!state.isRunning);
    // Disabled for the run, the button hands the keyboard on (to the sidebar, where the arrows
    // change screens); it takes it back at the end unless the keys went elsewhere meanwhile.
    if (state.isRunning && runHadKeys) {
        // Set once per run: on later renders of the same run the button is already disabled and
        // without focus, so the widget noted first stays noted.
        m_runGaveKeys = true;
        m_keysDuringRun = QApplication::focusWidget();
    } else if (!state.isRunning && std::exchange(m_runGaveKeys, false)) {
        // The focus returns only if it still sits where it landed when the button was disabled. If
        // the user has tabbed to another widget, or this screen is hidden, it is left alone.
        if (QApplication::focusWidget() == m_keysDuringRun && isVisible())
            m_run->setFocus(Qt::OtherFocusReason);
    }
    // The button keeps the width of its title while the spinner stands in for it.
    m_run->setMinimumWidth(m_run->fontMetrics().horizontalAdvance(state.runTitle) + 2 * headerPadding);
    m_spinner->setVisible(state.isRunning);
    m_body->setCurrentIndex(state.showsEmpty ? 0 : 1);
    const int side = emptySymbolPixels;
    m_emptySymbol->setPixmap(
        SymbolProvider::icon(state.emptySymbol, ColorRole::secondary).pixmap(QSize(side, side)));
    // Found by the object names given in the constructor. The result is used without a null check,
    // so the names must stay the same in both places.
    m_body->widget(0)->findChild<QLabel *>(QStringLiteral("nothingCheckedTitle"))->setText(state.emptyTitle);
    m_body->widget(0)
        ->findChild<QLabel *>(QStringLiteral("nothingCheckedDescription"))
        ->setText(state.emptyDescription);

    if (!m_rendered || state.rows != m_shown.rows) {
        // Rows already shown stay; only what changed is rebuilt (items arrive one by one).
        qsizetype keep = 0;
        // Counts the leading rows that are equal in both lists. From A, B to A, B, C it gives 2
        // and only C is built; from A, B, C to A, D, C it gives 1, and both D and C are built
        // anew.
        if (m_rendered) {
            while (keep < state.rows.size() && keep < m_shown.rows.size() &&
                   state.rows[keep] == m_shown.rows[keep])
                ++keep;
        }
        while (m_rows->count() > keep) {
            QLayoutItem *item = m_rows->takeAt(m_rows->count() - 1);
            // A layout item does not own its widget, so each is deleted separately.
            delete item->widget();
            delete item;
        }
        for (qsizetype i = keep; i < state.rows.size(); ++i)
            m_rows->addWidget(makeRow(state.rows[i]));
    }
    // Stored last, since the row comparison above still needs the previous state.
    m_shown = state;
    m_rendered = true;
}

void DiagnosticsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Before the first render there is nothing drawn in the old palette.
    if (event->type() == QEvent::PaletteChange && m_rendered) {
        // Symbols are tinted pixmaps: draw them again in the new palette.
        m_rendered = false;
        while (m_rows->count() > 0) {
            QLayoutItem *item = m_rows->takeAt(0);
            delete item->widget();
            delete item;
        }
        // The state itself has not changed; the cleared m_rendered is what gets this call past the
        // early return.
        render();
    }
}

} // namespace stillwick
