// The control the keys move to shows with its ring, in the page and in a row that scrolls
// sideways inside it: a scroll area scrolled only for Tab from a control already inside it.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "WheelTestSupport.h"
#include "views/common/FocusRing.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

constexpr int ringOutset = FocusRing::gap + FocusRing::lineWidth;

QLabel *filler()
{
    auto *block = new QLabel(QStringLiteral("…"));
    block->setFixedHeight(120);
    return block;
}

// A button above and below a page; on the page a field, a row of icons wider than the page, a
// field, tall texts and a last field.
class FocusScrollTest : public ::testing::Test {
protected:
    FocusScrollTest()
    {
        useFixedLook();
        auto *column = new QVBoxLayout(&window);
        above = new QPushButton(QStringLiteral("Above"));
        column->addWidget(above);
        page = new QScrollArea;
        page->setWidgetResizable(true);
        column->addWidget(page, 1);

        auto *content = new QWidget;
        rows = new QVBoxLayout(content);
        top = new QLineEdit;
        rows->addWidget(top);
        row = new QScrollArea;
        row->setWidgetResizable(true);
        row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        row->setFixedHeight(40);
        auto *icons = new QWidget;
        auto *line = new QHBoxLayout(icons);
        for (int i = 0; i < 20; ++i) {
            auto *icon = new QPushButton(QString::number(i));
            icon->setFixedSize(30, 26);
            line->addWidget(icon);
            (i == 0 ? firstIcon : lastIcon) = icon;
        }
        row->setWidget(icons);
        rows->addWidget(row);
        middle = new QLineEdit;
        rows->addWidget(middle);
        for (int i = 0; i < 4; ++i)
            rows->addWidget(filler());
        bottom = new QLineEdit;
        rows->addWidget(bottom);
        page->setWidget(content);
        // Made after the page's controls, so that it follows them in the Tab order.
        below = new QPushButton(QStringLiteral("Below"));
        column->addWidget(below);

        window.resize(260, 300);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        settle();
    }
    ~FocusScrollTest() override { usePointer(); }

    static void toEnd(QScrollArea *area, bool end)
    {
        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            bar->setValue(end ? bar->maximum() : bar->minimum());
    }

    // Whether the control and its ring lie inside the area's viewport.
    static bool shows(QScrollArea *area, QWidget *control)
    {
        const QRect ringed = QRect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size())
                                 .adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
        return area->viewport()->rect().contains(ringed);
    }

    QWidget window;
    QPushButton *above, *below, *firstIcon = nullptr, *lastIcon = nullptr;
    QScrollArea *page, *row;
    QVBoxLayout *rows;
    QLineEdit *top, *middle, *bottom;
};

TEST_F(FocusScrollTest, TheKeysBringTheControlTheyReachIntoSightWithItsRing)
{
    const struct {
        const char *what;
        QWidget *from;
        Qt::Key key;
        QScrollArea *scrolledAway;
        bool toEnd;
        QWidget *reaches;
    } cases[] = {
        {"Tab from above the page, the page at its end", above, Qt::Key_Tab, page, true, top},
        {"Shift+Tab from below the page, the page at its start", below, Qt::Key_Backtab, page, false, bottom},
        {"Shift+Tab from the page into the row, the row at its start", middle, Qt::Key_Backtab, row, false,
         lastIcon},
        {"Tab from the page into the row, the row at its end", top, Qt::Key_Tab, row, true, firstIcon},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.from->setFocus(Qt::OtherFocusReason);
        settle();
        toEnd(c.scrolledAway, c.toEnd);
        QTest::keyClick(c.from, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), c.reaches) << describe(QApplication::focusWidget());
        EXPECT_TRUE(shows(page, c.reaches));
        EXPECT_TRUE(!row->isAncestorOf(c.reaches) || shows(row, c.reaches));
        const QRect ringed = QRect(c.reaches->mapTo(&window, QPoint(0, 0)), c.reaches->size())
                                 .adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
        const FocusRing *ring = FocusRing::shown();
        EXPECT_TRUE(ring && ring->geometry() == ringed) << "the ring whole";
    }
}

// Rows coming above the field push it down; it stays in sight. The page keys still move the page
// away from it, and it stays where they left it.
TEST_F(FocusScrollTest, TheFieldStaysInSightAsRowsComeAboveItYetThePageKeysMoveThePage)
{
    ASSERT_TRUE(tabTo(bottom));
    settle();
    ASSERT_TRUE(shows(page, bottom));
    for (int i = 0; i < 3; ++i)
        rows->insertWidget(rows->indexOf(bottom), filler());
    settle();
    EXPECT_TRUE(shows(page, bottom));

    QTest::keyClick(bottom, Qt::Key_PageUp);
    settle();
    EXPECT_LT(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
    EXPECT_FALSE(shows(page, bottom));
}

// Once the user moves the page themselves, the page stays where they put it as the layout
// changes: it no longer follows the control the keys brought into sight.
TEST_F(FocusScrollTest, APageTheUserMovedStaysWhereTheyPutItAsTheLayoutChanges)
{
    QScrollBar *bar = page->verticalScrollBar();
    // The scroll bar's handle dragged to the foot of its groove.
    const auto dragBar = [bar] {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QPoint handle =
            bar->style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
                .center();
        const QPoint foot(handle.x(), bar->height() - 1);
        QMouseEvent press(QEvent::MouseButtonPress, handle, bar->mapToGlobal(handle), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, foot, bar->mapToGlobal(foot), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, foot, bar->mapToGlobal(foot), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &release);
    };
    const struct {
        const char *move;
        std::function<void()> apply;
    } moves[] = {
        {"the wheel", [&] { turnWheel(page->viewport(), -3); }},
        {"Page Down", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown); }},
        {"the scroll bar dragged", dragBar},
    };
    const struct {
        const char *change;
        std::function<void()> apply;
    } changes[] = {
        {"the window widened", [&] { window.resize(window.width() + 60, window.height()); }},
        {"a row added", [&] { rows->addWidget(filler()); }},
    };
    for (const auto &m : moves) {
        for (const auto &c : changes) {
            SCOPED_TRACE(std::string(m.move) + ", then " + c.change);
            window.resize(260, 300);
            above->setFocus(Qt::OtherFocusReason);
            toEnd(page, true);
            settle();
            QTest::keyClick(above, Qt::Key_Tab);
            settle();
            ASSERT_EQ(QApplication::focusWidget(), top);
            ASSERT_TRUE(shows(page, top)) << "the page follows the keys";
            m.apply();
            settle();
            const int put = bar->value();
            ASSERT_FALSE(shows(page, top)) << "moved away from the field";
            c.apply();
            settle();
            EXPECT_EQ(bar->value(), put);
        }
    }
}

} // namespace
