// The statistics and history screens over a long history: the time from building a screen to
// its first picture, and scrolling the history list from the first row to the last.
// Run: build/bench/screens_bench   (target: first paint under 100 ms; the list keeps the same
// widgets however far it scrolls)
#include "RealisticArchive.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "views/common/Theme.h"
#include "views/history/HistoryModel.h"
#include "views/history/HistoryView.h"
#include "views/stats/StatsModel.h"
#include "views/stats/StatsView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace stillwick;

namespace {

constexpr int sessionCount = 100'000;
const QSize screenSize(680, 580);

// The hub over fakes, its history file the long history, in a home of its own.
class LongHistoryHub {
public:
    LongHistoryHub() : m_fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", QDir(m_home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
        const SessionArchive archive = bench::realisticArchive(sessionCount);
        m_fakes.clock.setNow(archive.sessions.last().startedAt.addSecs(3600));
        const Result<QString> location = JSONSessionStore::defaultFileURL();
        if (location.hasError() || JSONSessionStore(location.value(), m_fakes.clock).save(archive).hasError())
            qFatal("cannot write the long history");
        hub = std::make_unique<AppModel>(m_fakes.seams());
        hub->preferences().setTimeZone(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
        QCoreApplication::processEvents();
    }

private:
    QTemporaryDir m_home;
    FakePlatform m_fakes;

public:
    std::unique_ptr<AppModel> hub;
};

LongHistoryHub &longHistory()
{
    static LongHistoryHub instance;
    return instance;
}

// Builds the screen's model and widget, lays it out and draws it once.
template <typename Model, typename View> void firstPaint(benchmark::State &state)
{
    AppModel &hub = *longHistory().hub;
    for (auto _ : state) {
        Model model(hub);
        View view(model);
        view.resize(screenSize);
        view.show();
        benchmark::DoNotOptimize(view.grab());
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
    state.counters["sessions"] = double(hub.sessions().archive().sessions.size());
}

void StatsFirstPaint(benchmark::State &state)
{
    firstPaint<StatsModel, StatsView>(state);
}

void HistoryFirstPaint(benchmark::State &state)
{
    firstPaint<HistoryModel, HistoryView>(state);
}

// Pages through the whole list, drawing every page, as a user dragging the scroll bar down.
void HistoryScrollEndToEnd(benchmark::State &state)
{
    AppModel &hub = *longHistory().hub;
    HistoryModel model(hub);
    HistoryView view(model);
    view.resize(screenSize);
    view.show();
    QListView *list = view.list();
    QScrollBar *bar = list->verticalScrollBar();
    const int widgetsBefore = int(list->findChildren<QWidget *>().size());
    QImage page(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    qint64 pages = 0;
    for (auto _ : state) {
        pages = 0;
        bar->setValue(0);
        while (true) {
            list->viewport()->render(&page);
            ++pages;
            if (bar->value() >= bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
        }
    }
    state.counters["rows"] = double(list->model()->rowCount());
    state.counters["pages"] = double(pages);
    state.counters["widgetsBefore"] = widgetsBefore;
    state.counters["widgetsAfter"] = double(list->findChildren<QWidget *>().size());
}

} // namespace

BENCHMARK(StatsFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HistoryFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HistoryScrollEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::installFixed(false);
    longHistory(); // loaded before the clock starts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
