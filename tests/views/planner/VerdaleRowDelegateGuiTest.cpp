/*
 * Checks how the planner list's delegate lays out, hit-tests and paints rows, with hand-made rows
 * and no hub or planner. The first test asks for a task row's geometry at several widths and feeds
 * the centres of its parts back into the hit test. The second paints the same rows through a real
 * list view from two models, one of which leaves every row enabled, and compares the pictures
 * pixel by pixel. Both fix the look first, since text widths and pixels depend on it.
 */
#include "GuiTestSupport.h"
#include "views/planner/VerdaleRowDelegate.h"
#include "views/planner/VerdaleRowsModel.h"

#include <QListView>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

using Row = VerdaleScreenModel::Row;

// Subtitle and category are filled in for every caller, so the layout has all its texts to place;
// the note, with the title of its link, comes only on request.
Row taskRow(const QString &title, const QString &startTitle, bool withNote)
{
    Row row;
    row.kind = Row::Kind::task;
    row.id = QStringLiteral("t1");
    row.title = title;
    row.categoryName = QStringLiteral("Thesis");
    row.subtitle = QStringLiteral("MON · 50m planned · 20m done · high priority");
    row.startTitle = startTitle;
    row.startSymbol = QStringLiteral("play.fill");
    if (withNote)
        row.note = VerdaleScreenTexts::MismatchNote{QStringLiteral("Running Deep work · this one is Study"),
                                                    QStringLiteral("Restart in Study")};
    return row;
}

// However narrow the list and long the texts, the parts of a row stay inside its card and
// apart: the start control keeps its whole title where there is room and never takes more than
// half the row, the texts give way, and the note's link stays clickable.
TEST(VerdaleRowDelegate, PartsStayInsideTheCardAndApart)
{
    test::useFixedLook();
    const QString longTitle =
        QStringLiteral("A very long task title that goes on and on past any sensible width");
    for (const int width : {320, 480, 680, 1200}) {
        for (const QString &start : {QStringLiteral("Start · Quarterly planning and review 240m"),
                                     QStringLiteral("Switch"), QStringLiteral("Running")}) {
            const Row row = taskRow(longTitle, start, true);
            // The rect starts at y 40, so a part placed from 0 instead of from the rect's top can
            // fall outside the card and fail.
            const QRect rect(0, 40, width, 200);
            const VerdaleRowDelegate::Geometry g = VerdaleRowDelegate::geometry(row, rect);
            const std::string what = std::to_string(width) + " " + start.toStdString();
            EXPECT_TRUE(g.card.contains(g.primary.united(g.menu))) << what;
            const int titleWidth = QFontMetrics(Theme::font(FontRole::callout)).horizontalAdvance(start);
            if (width >= 680) {
                EXPECT_GE(g.primary.width(), titleWidth) << what << ": the whole title where there is room";
            }
            EXPECT_LE(g.primary.united(g.menu).width(), g.card.width() / 2) << what;
            // QRect::right() is the last column inside: a title at x 50 that is 100 wide ends at
            // 149, and the start control may begin at 150.
            EXPECT_LT(g.title.right(), g.primary.left()) << what;
            EXPECT_LE(g.subtitle.right(), g.title.right()) << what;
            EXPECT_GE(g.title.left(), g.symbol.right()) << what;
            EXPECT_TRUE(g.card.contains(g.noteButton)) << what;
            EXPECT_GT(g.noteButton.width(), 0) << what;
            EXPECT_GT(g.note.top(), g.subtitle.bottom()) << what;
            // Hit-testing gets the same row and rect as the layout, so a part has to be found
            // where it was placed.
            EXPECT_EQ(VerdaleRowDelegate::partAt(row, rect, g.primary.center()),
                      VerdaleRowDelegate::Part::primary);
            EXPECT_EQ(VerdaleRowDelegate::partAt(row, rect, g.menu.center()), VerdaleRowDelegate::Part::menu);
            EXPECT_EQ(VerdaleRowDelegate::partAt(row, rect, g.noteButton.center()),
                      VerdaleRowDelegate::Part::noteButton);
            EXPECT_EQ(VerdaleRowDelegate::partAt(row, rect, g.title.center()),
                      VerdaleRowDelegate::Part::none);
        }
    }
}

// Headers and empty lines are disabled items, so that the keys pass over them; the list draws
// them as it would draw them enabled.
TEST(VerdaleRowDelegate, HeadersAndEmptyLinesKeepTheirLookThoughDisabled)
{
    test::useFixedLook();
    // The same rows, all of them enabled.
    class EnabledRows : public VerdaleRowsModel {
    public:
        using VerdaleRowsModel::VerdaleRowsModel;
        Qt::ItemFlags flags(const QModelIndex &index) const override
        {
            // Goes past VerdaleRowsModel's own flags to Qt's default, which enables a valid index.
            return QAbstractListModel::flags(index);
        }
    };
    const auto line = [](Row::Kind kind, const QString &title) {
        Row row;
        row.kind = kind;
        row.title = title;
        return row;
    };
    const QList<Row> rows{line(Row::Kind::header, QStringLiteral("Today · Monday")),
                          line(Row::Kind::emptyLine, QStringLiteral("Nothing planned for today in Verdale.")),
                          line(Row::Kind::header, QStringLiteral("Today's habits")),
                          taskRow(QStringLiteral("Read"), QStringLiteral("Start · Work 25m"), false)};
    const auto picture = [&rows](VerdaleRowsModel &model) {
        model.setRows(rows);
        QListView list;
        list.setModel(&model);
        // The view does not take ownership of a delegate, so the list is made its parent and
        // deletes it on return.
        list.setItemDelegate(new VerdaleRowDelegate(&list));
        list.resize(480, 240);
        list.show();
        QCoreApplication::processEvents();
        return list.viewport()->grab().toImage();
    };
    VerdaleRowsModel shown;
    EnabledRows enabled;
    const QImage drawn = picture(shown);
    // A picture of one colour; without this check two blank pictures would count as equal below.
    QImage blank(drawn.size(), drawn.format());
    blank.fill(drawn.pixel(0, 0));
    ASSERT_NE(drawn, blank) << "the rows are drawn";
    for (int index : {0, 1, 2})
        ASSERT_FALSE(shown.flags(shown.index(index)).testFlag(Qt::ItemIsEnabled)) << index;
    EXPECT_TRUE(drawn == picture(enabled)) << "drawn otherwise than enabled rows";
}

} // namespace
} // namespace stillwick
