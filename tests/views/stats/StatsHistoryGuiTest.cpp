// The statistics and history screens offscreen over a hub whose history is a real file read
// from a fixture: what each screen shows, and how it follows the archive, the pinned zone, the
// sign-in and the session clock.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "OffscreenScreens.h"
#include "StatsViewsTestSupport.h"
#include "planner/VerdaleAuth.h"
#include "platform/Defaults.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "views/history/HistoryView.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/stats/DistractionChartView.h"
#include "views/stats/StatTile.h"
#include "views/stats/StatsView.h"

#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using namespace Qt::StringLiterals;

namespace {

// Four sessions of the week before Monday 2 March 2026, 9:00 UTC (the hub's clock): a completed
// 25-minute session that morning with a Slack and a news.example.com distraction, a completed
// 35-minute one on Sunday, a cancelled one late on Saturday with a Slack distraction, and a
// completed study session without a mode name on Wednesday.
const auto historyFixture = u"stats-history.json"_s;

template <typename T> T *child(QWidget &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

QStringList tileValues(QWidget &root, const QString &grid, int count)
{
    QStringList values;
    for (int i = 0; i < count; ++i) {
        if (auto *tile = child<StatTile>(root, grid + u"/"_s + QString::number(i)))
            values.append(tile->value());
    }
    return values;
}

// "name count" of each shown row.
QStringList topApps(QWidget &root)
{
    QStringList rows;
    for (int i = 0;; ++i) {
        auto *row = root.findChild<QWidget *>(u"topApp/"_s + QString::number(i));
        if (!row)
            break;
        rows.append(row->findChild<QLabel *>(u"name"_s)->text() + u" "_s +
                    row->findChild<QLabel *>(u"count"_s)->text());
    }
    return rows;
}

class StatsHistoryScreens : public ::testing::Test {
protected:
    explicit StatsHistoryScreens(bool signedIn = false) : hub(signedIn, dataFile(historyFixture))
    {
        useFixedLook();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~StatsHistoryScreens() override { QLocale::setDefault(QLocale::c()); }

    ViewsHub hub;
};

class SignedInStatsScreen : public StatsHistoryScreens {
protected:
    SignedInStatsScreen() : StatsHistoryScreens(true) {}
};

TEST_F(StatsHistoryScreens, StatisticsOfTheFixtureHistoryFollowThePinnedZone)
{
    StatsModel model(*hub);
    StatsView view(model);
    view.resize(680, 860);
    view.show();
    QCoreApplication::processEvents();
    savePicture(&view, u"stats-fixture"_s);

    EXPECT_EQ(tileValues(view, u"summary"_s, 6),
              (QStringList{u"1"_s, u"3"_s, u"85"_s, u"28m"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(child<StatTile>(view, u"summary/4"_s)->caption(), QStringLiteral("longest \u00b7 2 current"));
    EXPECT_FALSE(child<QWidget>(view, u"plannerWeek"_s)->isVisible());
    auto *chart = child<DistractionChartView>(view, u"distractionChart"_s);
    EXPECT_EQ(chart->dayLabels(),
              (QStringList{u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s, u"Mon"_s}));
    EXPECT_EQ(chart->values(), (QList<qreal>{0, 0, 0, 0, 1, 0, 2}));
    EXPECT_EQ(chart->accessibleName(), u"Distractions \u00b7 last 7 days"_s);
    EXPECT_EQ(chart->accessibleDescription(), u"Tue: 0, Wed: 0, Thu: 0, Fri: 0, Sat: 1, Sun: 0, Mon: 2"_s);
    EXPECT_EQ(topApps(view), (QStringList{u"Slack 2"_s, u"news.example.com 1"_s}));
    EXPECT_FALSE(child<QLabel>(view, u"nothingLogged"_s)->isVisible());

    // Kiritimati is 14 hours ahead: Sunday's session falls on Monday, Saturday's late one on
    // Sunday, and the streak breaks.
    hub->preferences().setTimeZone(QTimeZone(QByteArrayLiteral("Pacific/Kiritimati")));
    EXPECT_EQ(tileValues(view, u"summary"_s, 6),
              (QStringList{u"2"_s, u"3"_s, u"85"_s, u"28m"_s, u"1"_s, u"3"_s}));
    EXPECT_EQ(chart->values(), (QList<qreal>{0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(chart->dayLabels().last(), u"Mon"_s);

    // A distraction in the running session counts at once, in the tile, the chart and the list.
    FocusMode work = hub->modes().modes().first();
    hub->sessions().start(work, 1500);
    for (int i = 0; i < 3; ++i)
        hub->sessions().recordDistraction(u"chat"_s, u"Chat"_s, std::nullopt);
    EXPECT_EQ(child<StatTile>(view, u"summary/5"_s)->value(), u"6"_s);
    EXPECT_EQ(chart->values().last(), 5);
    EXPECT_EQ(topApps(view).first(), u"Chat 3"_s);
}

// The bars are drawn with rounded corners in the accent's gradient, the day names under them and
// the axis' marks beside them.
TEST(StatsScreen, TheChartDrawsRoundedBarsOverTheirDays)
{
    useFixedLook();
    QWidget window;
    window.setAutoFillBackground(true);
    auto *chart = new DistractionChartView(&window);
    window.resize(560, DistractionChartView::chartHeight);
    chart->setGeometry(0, 0, 560, DistractionChartView::chartHeight);
    QList<StatsModel::Bar> bars;
    for (int day = 0; day < 7; ++day)
        bars.append({QDate(2026, 2, 24).addDays(day),
                     QLocale(QLocale::English).dayName(day % 7 + 1, QLocale::ShortFormat), day == 6 ? 4 : 0});
    chart->render(bars, StatsModel::axis(4));
    window.show();
    EXPECT_EQ(chart->height(), 180);
    EXPECT_EQ(chart->axisMaximum(), 4);
    EXPECT_EQ(chart->axisTickCount(), 5);
    const QRectF bar = chart->barRects().last();
    ASSERT_GT(bar.height(), 100);
    // Drawn four times as fine, so that the few pixels a corner loses are whole pixels.
    constexpr qreal fine = 4;
    QImage picture((QSizeF(chart->size()) * fine).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(fine);
    picture.fill(chart->palette().color(QPalette::Window));
    chart->QWidget::render(&picture);
    const QColor accent = Theme::color(ColorRole::accent, chart->palette());
    const auto near = [&](QPointF at, const QColor &colour) {
        const QColor c = picture.pixelColor((at * fine).toPoint());
        return qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                   qAbs(c.blue() - colour.blue()) <
               60;
    };
    const QColor background = chart->palette().color(QPalette::Window);
    EXPECT_TRUE(near(bar.bottomLeft() + QPointF(6, -6), accent)) << "inside the bar";
    EXPECT_TRUE(near(QPointF(bar.center().x(), bar.bottom() - 1), accent)) << "the bottom edge";
    // The corners are cut: a point one pixel in from each corner shows the background, where a
    // point as far in from the middle of an edge lies inside the bar.
    const struct {
        QPointF corner;
        QPointF inwards;
    } corners[] = {{bar.topLeft(), {1, 1}},
                   {bar.topRight(), {-1, 1}},
                   {bar.bottomLeft(), {1, -1}},
                   {bar.bottomRight(), {-1, -1}}};
    for (const auto &[corner, inwards] : corners) {
        EXPECT_TRUE(near(corner + inwards, background)) << corner.x() << "," << corner.y();
        EXPECT_FALSE(near(QPointF(bar.center().x(), corner.y() + inwards.y()), background))
            << corner.x() << "," << corner.y();
    }
    EXPECT_GT(pixelsNear(picture.copy(QRectF(bar.topLeft() * fine, QSizeF(bar.width(), 10) * fine).toRect()),
                         accent.lighter(125), 30),
              0)
        << "lighter towards the top";
    savePicture(chart, u"stats-chart-rounded"_s);
}

TEST(StatsScreen, AnEmptyHistorySaysNothingIsLogged)
{
    useFixedLook();
    ViewsHub hub;
    StatsModel model(*hub);
    StatsView view(model);
    view.resize(680, 580);
    view.show();
    EXPECT_EQ(tileValues(view, u"summary"_s, 6),
              (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0s"_s, u"0"_s, u"0"_s}));
    auto *chart = view.findChild<DistractionChartView *>(u"distractionChart"_s);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->values(), (QList<qreal>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(chart->dayLabels().size(), 7);
    EXPECT_EQ(chart->axisMaximum(), 4);
    EXPECT_TRUE(view.findChild<QLabel *>(u"nothingLogged"_s)->isVisible());
    EXPECT_TRUE(topApps(view).isEmpty());
}

// In the main window at its default size the statistics fit, and no scroll bar shows beside
// them; a screen too short for them scrolls.
TEST_F(StatsHistoryScreens, TheStatisticsScrollOnlyWhenTheyDoNotFit)
{
    // The platform's own screen (800 x 600) is smaller than the window's default size.
    const test::ScopedOffscreenScreen screen(1280, 800);
    MainWindowController controller(*hub);
    hub->platform().defaults->set(QString::fromLatin1(MainWindowScreen::key), u"stats"_s);
    controller.show();
    settle();
    MainWindow *window = controller.window();
    ASSERT_EQ(window->size(), MainWindow::defaultSize);
    auto *stats = dynamic_cast<StatsView *>(window->screenWidget());
    ASSERT_NE(stats, nullptr);
    const int needed = stats->widget()->layout()->totalHeightForWidth(stats->viewport()->width());
    ASSERT_LE(needed, stats->viewport()->height()) << "the statistics do not fit at the default size";
    EXPECT_FALSE(stats->verticalScrollBar()->isVisible());
    savePicture(window, u"stats-default-size"_s);

    StatsModel model(*hub);
    StatsView shorter(model);
    shorter.resize(stats->width(), needed / 2);
    shorter.show();
    settle();
    EXPECT_TRUE(shorter.verticalScrollBar()->isVisible());
    EXPECT_GT(shorter.verticalScrollBar()->maximum(), 0);
}

TEST_F(SignedInStatsScreen, ThePlannerWeekShowsWhileSignedIn)
{
    ASSERT_TRUE(hub->verdaleAuth().isSignedIn());
    StatsModel model(*hub);
    StatsView view(model);
    view.resize(680, 860);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(child<QWidget>(view, u"plannerWeek"_s)->isVisible());
    EXPECT_EQ(tileValues(view, u"plannerTiles"_s, 3), (QStringList{u"0/0"_s, u"\u2014"_s, u"0"_s}));
    EXPECT_EQ(child<StatTile>(view, u"plannerTiles/2"_s)->caption(), u"everything sent"_s);
    EXPECT_FALSE(child<QLabel>(view, u"unlinkedSentence"_s)->isVisible());

    VerdaleTask done = task(u"t1"_s, u"Write"_s, 2, u"mon"_s);
    done.done = true;
    hub->setVerdaleTasks({done, task(u"t2"_s, u"Read"_s, 2, u"mon"_s)});
    VerdaleWeekFocus week;
    week.secondsByTask.insert(u"t1"_s, 3600);
    week.unlinkedSeconds = 2700;
    hub->setVerdaleWeekFocus(week);
    EXPECT_EQ(tileValues(view, u"plannerTiles"_s, 3), (QStringList{u"1/2"_s, u"1h 45m"_s, u"0"_s}));
    EXPECT_EQ(child<QLabel>(view, u"unlinkedSentence"_s)->text(),
              u"45m of that was focused without a planner task attached."_s);
    savePicture(&view, u"stats-signed-in"_s);

    hub->verdaleAuth().signOut();
    QCoreApplication::processEvents();
    EXPECT_FALSE(child<QWidget>(view, u"plannerWeek"_s)->isVisible());
}

// The planner's three tiles stand in the summary's first three columns, as wide and as far
// apart, at every width: they stood centred, half a column to the right, wherever the summary
// had four columns or more.
TEST_F(SignedInStatsScreen, ThePlannerTilesKeepTheSummarysColumns)
{
    StatsModel model(*hub);
    StatsView view(model);
    view.show();
    const auto onPage = [&view](const QWidget *tile) {
        return QRect(tile->mapTo(view.widget(), QPoint(0, 0)), tile->size());
    };
    // Two columns, three, four, five, and more than the summary's six tiles.
    for (const int width : {400, 560, 720, 880, 1400}) {
        SCOPED_TRACE(width);
        view.resize(width, 900);
        settle();
        const QWidget *summary = child<QWidget>(view, u"summary"_s);
        const QWidget *planner = child<QWidget>(view, u"plannerTiles"_s);
        ASSERT_TRUE(summary && planner && planner->isVisible());
        ASSERT_EQ(planner->width(), summary->width());
        for (int i = 0; i < 3; ++i) {
            const QRect above = onPage(child<StatTile>(view, u"summary/"_s + QString::number(i)));
            const QRect below = onPage(child<StatTile>(view, u"plannerTiles/"_s + QString::number(i)));
            EXPECT_EQ(below.left(), above.left()) << "tile " << i;
            EXPECT_EQ(below.width(), above.width()) << "tile " << i;
            // Where a third tile wraps, it is a row below, as in the summary.
            EXPECT_EQ(below.top() - planner->mapTo(view.widget(), QPoint(0, 0)).y(),
                      above.top() - summary->mapTo(view.widget(), QPoint(0, 0)).y())
                << "tile " << i;
        }
    }
}

// The history list is a stop of the keys, which stand on a marked row: the newest on arrival, and
// the oldest after End, scrolled into view. The list took no keys, so a long history was read
// only with the pointer.
TEST_F(StatsHistoryScreens, TheKeysStandOnAMarkedRowOfTheHistory)
{
    const FocusMode work = hub->modes().modes().first();
    for (int i = 0; i < 20; ++i) {
        hub->sessions().start(work, 60);
        hub.advance(60);
        hub->sessions().end(true);
    }
    HistoryModel model(*hub);
    HistoryView view(model);
    view.resize(HistoryView::smallestSize);
    view.show();
    settle();
    QListView *list = child<QListView>(view, u"historyList"_s);
    const auto marked = [list] {
        const QImage picture = list->viewport()->grab().toImage();
        QList<int> rows;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            if (markedRow(picture, rect, list->palette().color(QPalette::Highlight)))
                rows << row;
        }
        return rows;
    };
    const int last = list->model()->rowCount() - 1;
    ASSERT_FALSE(list->viewport()->rect().contains(list->visualRect(list->model()->index(last, 0))))
        << "the history is longer than the list";

    ASSERT_TRUE(tabTo(list));
    settle();
    EXPECT_EQ(marked(), QList<int>{0});
    pressKey(Qt::Key_End);
    settle();
    EXPECT_EQ(list->currentIndex().row(), last);
    EXPECT_EQ(marked(), QList<int>{last});

    usePointer();
    list->viewport()->update();
    settle();
    EXPECT_EQ(marked(), QList<int>{});
}

TEST_F(StatsHistoryScreens, HistoryListsTheFileNewestFirstAndFollowsTheCurrentSession)
{
    HistoryModel model(*hub);
    HistoryView view(model);
    view.resize(680, 580);
    view.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(child<QLabel>(view, u"historyHeader"_s)->text(), u"History (4)"_s);
    EXPECT_TRUE(child<QLabel>(view, u"noSession"_s)->isVisible());
    EXPECT_FALSE(child<QWidget>(view, u"details"_s)->isVisible());
    ASSERT_TRUE(hub->storeURL().has_value());
    EXPECT_EQ(child<QLabel>(view, u"storePath"_s)->text(), *hub->storeURL());
    EXPECT_TRUE(child<QLabel>(view, u"storePath"_s)->isVisible());

    QListView *list = child<QListView>(view, u"historyList"_s);
    QStringList rows;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        rows.append(index.data().toString() + u" · "_s +
                    index.data(HistoryListModel::startedRole).toString() + u" · "_s +
                    index.data(HistoryListModel::statusRole).toString());
    }
    EXPECT_EQ(rows, (QStringList{
                        u"Deep work · 2 Mar, 07:00 · completed"_s, u"Reading · 1 Mar, 10:00 · completed"_s,
                        u"Deep work · 28 Feb, 23:30 · cancelled"_s, u"Study · 25 Feb, 09:00 · completed"_s}));
    savePicture(&view, u"history-fixture"_s);

    // A session starts: it details at the top and heads the list; the clock moves its figures.
    FocusMode work = hub->modes().modes().first();
    hub->sessions().start(work, 25 * 60);
    hub.advance(61);
    QCoreApplication::processEvents();
    EXPECT_FALSE(child<QLabel>(view, u"noSession"_s)->isVisible());
    EXPECT_TRUE(child<QWidget>(view, u"details"_s)->isVisible());
    EXPECT_EQ(child<QLabel>(view, u"detailLabel/6"_s)->text(), u"Remaining"_s);
    EXPECT_EQ(child<QLabel>(view, u"detailValue/6"_s)->text(), u"23:59"_s);
    hub.advance(1);
    EXPECT_EQ(child<QLabel>(view, u"detailValue/6"_s)->text(), u"23:58"_s);
    EXPECT_EQ(child<QLabel>(view, u"historyHeader"_s)->text(), u"History (5)"_s);
    EXPECT_EQ(list->model()->index(0, 0).data(HistoryListModel::statusRole).toString(), u"running"_s);

    // The pinned zone moves every start shown.
    hub->preferences().setTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    EXPECT_EQ(list->model()->index(1, 0).data(HistoryListModel::startedRole).toString(), u"2 Mar, 16:00"_s);
    EXPECT_EQ(child<QLabel>(view, u"detailValue/2"_s)->text(), u"2 Mar, 18:00"_s);

    hub->sessions().end(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(child<QLabel>(view, u"noSession"_s)->isVisible());
}

} // namespace
