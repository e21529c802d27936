#include "DistractionChartView.h"

#include "BarChart.h"
#include "platform/Logging.h"
#include "views/common/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPluginLoader>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString pluginName = QStringLiteral("libstillwick-charts.so");

// Where the app is installed (or built) relative to its binary; a test binary of the build tree
// finds the build's.
QStringList pluginFolders()
{
    QStringList folders{QCoreApplication::applicationDirPath() +
                        QStringLiteral("/" STILLWICK_PLUGIN_RELATIVE_DIR)};
#ifdef STILLWICK_BUILD_PLUGIN_DIR
    folders.append(QStringLiteral(STILLWICK_BUILD_PLUGIN_DIR));
#endif
    return folders;
}

} // namespace

BarChartFactory *DistractionChartView::charts()
{
    static BarChartFactory *const factory = []() -> BarChartFactory * {
        QStringList tried;
        for (const QString &folder : pluginFolders()) {
            const QString path = QDir::cleanPath(folder + QLatin1Char('/') + pluginName);
            if (!QFileInfo::exists(path)) {
                tried.append(path + QStringLiteral(": not there"));
                continue;
            }
            // The loader stays for the rest of the run: the plugin is never unloaded.
            auto *loader = new QPluginLoader(path, qApp);
            if (auto *found = qobject_cast<BarChartFactory *>(loader->instance()))
                return found;
            tried.append(path + QStringLiteral(": ") + loader->errorString());
        }
        qCWarning(lcApp, "the chart plugin could not be loaded, so no chart is drawn (%s)",
                  qUtf8Printable(tried.join(QStringLiteral("; "))));
        return nullptr;
    }();
    return factory;
}

DistractionChartView::DistractionChartView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (BarChartFactory *factory = charts()) {
        m_chart = factory->create(chartHeight, this);
        layout->addWidget(m_chart->widget());
        applyColors();
        return;
    }
    auto *missing = new QLabel(QStringLiteral("The chart could not be loaded."), this);
    missing->setObjectName(QStringLiteral("chartMissing"));
    missing->setAlignment(Qt::AlignCenter);
    missing->setFixedHeight(chartHeight);
    Theme::setTextRole(missing, ColorRole::secondary);
    layout->addWidget(missing);
}

void DistractionChartView::render(const QList<StatsModel::Bar> &bars, const StatsModel::Axis &axis)
{
    if (!m_chart)
        return;
    QStringList labels;
    QList<qreal> values;
    for (const StatsModel::Bar &bar : bars) {
        labels.append(bar.label);
        values.append(qreal(bar.distractions));
    }
    m_chart->setBars(labels, values);
    m_chart->setAxis(qreal(axis.maximum), axis.tickCount());
}

QStringList DistractionChartView::dayLabels() const
{
    return m_chart ? m_chart->labels() : QStringList();
}

QList<qreal> DistractionChartView::values() const
{
    return m_chart ? m_chart->values() : QList<qreal>();
}

qreal DistractionChartView::axisMaximum() const
{
    return m_chart ? m_chart->axisMaximum() : 0;
}

int DistractionChartView::axisTickCount() const
{
    return m_chart ? m_chart->axisTickCount() : 0;
}

void DistractionChartView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyColors();
}

void DistractionChartView::applyColors()
{
    if (!m_chart)
        return;
    const QPalette colors = palette();
    const QColor accent = Theme::color(ColorRole::accent, colors);
    // The accent's gradient: lighter at the top of each bar.
    m_chart->setLook({accent, accent.lighter(125), Theme::color(ColorRole::secondary, colors),
                      Theme::color(ColorRole::separator, colors), Theme::font(FontRole::caption),
                      Theme::font(FontRole::caption, true)});
}

} // namespace stillwick
