/*
 * Lays out the statistics screen once and then only refills it. The constructor builds four blocks
 * in a column, keeps pointers to the parts that change, connects to the model's changed() and
 * renders the state already there. render() writes a State into those parts: tiles are reused and
 * matched to figures by position, optional parts are shown or hidden, and the rows of the top
 * applications are deleted and made again. No figures are worked out here; they arrive as finished
 * texts, bars and an axis.
 */
#include "StatsView.h"

#include "DistractionChartView.h"
#include "StatTile.h"
#include "views/common/AdaptiveGridLayout.h"
#include "views/common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace stillwick {
namespace {

constexpr int tileMinimumWidth = 150;
constexpr int gridSpacing = 12;

QLabel *label(const QString &name, FontRole font, ColorRole role, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setObjectName(name);
    // Plain text keeps a name from outside, such as an application's, from being read as markup.
    result->setTextFormat(Qt::PlainText);
    result->setFont(Theme::font(font));
    Theme::setTextRole(result, role);
    return result;
}

// A column of a heading over its content, 8 px apart.
QVBoxLayout *block(QWidget *widget)
{
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return column;
}

} // namespace

StatsView::StatsView(StatsModel &model, QWidget *parent) : QScrollArea(parent), m_model(model)
{
    setObjectName(QStringLiteral("statsView"));
    // The content follows the width of the viewport, which is why the horizontal scroll bar can
    // stay off.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("statsContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(22);

    // The count matches the six tiles of StatsModel::summaryTiles, and the 3 below matches
    // plannerTiles. A figure without a tile would be left out by render(), so the numbers must
    // change together.
    column->addWidget(tileGrid(m_summary, 6, QStringLiteral("summary")));

    m_plannerWeek = new QWidget(content);
    m_plannerWeek->setObjectName(QStringLiteral("plannerWeek"));
    QVBoxLayout *planner = block(m_plannerWeek);
    planner->addWidget(heading(StatsModel::plannerHeading(), QStringLiteral("plannerHeading")));
    planner->addWidget(tileGrid(m_plannerTiles, 3, QStringLiteral("plannerTiles")));
    // Being a child of the planner block, the sentence disappears with it, whatever its own
    // visibility.
    m_unlinked =
        label(QStringLiteral("unlinkedSentence"), FontRole::caption, ColorRole::secondary, m_plannerWeek);
    m_unlinked->setWordWrap(true);
    planner->addWidget(m_unlinked);
    column->addWidget(m_plannerWeek);

    auto *chartBlock = new QWidget(content);
    chartBlock->setObjectName(QStringLiteral("chartBlock"));
    QVBoxLayout *chart = block(chartBlock);
    chart->addWidget(heading(StatsModel::chartHeading(), QStringLiteral("chartHeading")));
    m_chart = new DistractionChartView(chartBlock);
    m_chart->setObjectName(QStringLiteral("distractionChart"));
    chart->addWidget(m_chart);
    column->addWidget(chartBlock);

    auto *appsBlock = new QWidget(content);
    appsBlock->setObjectName(QStringLiteral("topApps"));
    QVBoxLayout *apps = block(appsBlock);
    apps->addWidget(heading(StatsModel::topAppsHeading(), QStringLiteral("topAppsHeading")));
    m_nothingLogged =
        label(QStringLiteral("nothingLogged"), FontRole::callout, ColorRole::secondary, appsBlock);
    m_nothingLogged->setText(StatsModel::nothingLogged());
    apps->addWidget(m_nothingLogged);
    m_topAppRows = new QWidget(appsBlock);
    m_topAppLayout = new QVBoxLayout(m_topAppRows);
    m_topAppLayout->setContentsMargins(0, 0, 0, 0);
    m_topAppLayout->setSpacing(8);
    apps->addWidget(m_topAppRows);
    column->addWidget(appsBlock);

    // Takes up spare height, so the blocks stay together at the top when the window is taller than
    // they are.
    column->addStretch(1);
    // The scroll area takes ownership of the content, and with it of everything built above.
    setWidget(content);

    connect(&m_model, &StatsModel::changed, this, [this] { render(m_model.state()); });
    // The model filled its state before this view connected, so the first contents have to be
    // fetched here and not awaited from changed().
    render(m_model.state());
}

// Made without a parent: the heading gets one when the caller adds it to a block's layout.
QWidget *StatsView::heading(const QString &text, const QString &name)
{
    QLabel *result = label(name, FontRole::headline, ColorRole::primary, nullptr);
    result->setText(text);
    return result;
}

// Appends the new tiles to `tiles` in display order, which render() relies on, and names them by
// position, such as "summary/0". The grid has no parent until the caller adds it to a layout.
QWidget *StatsView::tileGrid(QList<StatTile *> &tiles, int count, const QString &name)
{
    auto *grid = new QWidget;
    grid->setObjectName(name);
    auto *layout = new AdaptiveGridLayout(tileMinimumWidth, 0, gridSpacing, grid);
    layout->setContentsMargins(0, 0, 0, 0);
    // The planner's three tiles stand under the summary's first three, in the same columns.
    layout->setCentresShortGrid(false);
    for (int i = 0; i < count; ++i) {
        auto *tile = new StatTile(grid);
        tile->setObjectName(name + QStringLiteral("/") + QString::number(i));
        layout->addWidget(tile);
        tiles.append(tile);
    }
    return grid;
}

void StatsView::render(const StatsModel::State &state)
{
    // Stops at the shorter of the two lists, so a mismatch in length cannot index past either end.
    for (qsizetype i = 0; i < m_summary.size() && i < state.summary.size(); ++i)
        m_summary[i]->setFigures(state.summary[i].title, state.summary[i].value, state.summary[i].caption);

    m_plannerWeek->setVisible(state.showsPlannerWeek);
    // While signed out the model gives no planner tiles, so these keep their last texts inside the
    // hidden block.
    for (qsizetype i = 0; i < m_plannerTiles.size() && i < state.plannerWeek.size(); ++i)
        m_plannerTiles[i]->setFigures(state.plannerWeek[i].title, state.plannerWeek[i].value,
                                      state.plannerWeek[i].caption);
    m_unlinked->setVisible(state.unlinkedSentence.has_value());
    m_unlinked->setText(state.unlinkedSentence.value_or(QString()));

    m_chart->render(state.bars, state.axis);

    m_nothingLogged->setVisible(state.topApps.isEmpty());
    while (QLayoutItem *item = m_topAppLayout->takeAt(0)) {
        // A layout item does not own its widget. Deleting only the item would leave the old row
        // standing in m_topAppRows, under the new ones.
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < state.topApps.size(); ++i) {
        auto *row = new QWidget(m_topAppRows);
        row->setObjectName(QStringLiteral("topApp/") + QString::number(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QLabel *name = label(QStringLiteral("name"), FontRole::callout, ColorRole::primary, row);
        name->setText(state.topApps[i].name);
        name->setToolTip(state.topApps[i].name);
        // Ignoring the width hint keeps a long name from widening the row beyond the viewport. The
        // name may be cut off, and the tooltip holds it in full.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel *count = label(QStringLiteral("count"), FontRole::callout, ColorRole::secondary, row);
        count->setFont(Theme::font(FontRole::callout, true));
        count->setText(state.topApps[i].count);
        // The stretch gives the name all spare width, which lines the counts up at the right edge.
        line->addWidget(name, 1);
        line->addWidget(count);
        m_topAppLayout->addWidget(row);
    }
    // The reverse of m_nothingLogged's test, so exactly one of the two is shown.
    m_topAppRows->setVisible(!state.topApps.isEmpty());
}

} // namespace stillwick
