#include "views/tray/PopoverPlacement.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace stillwick;

namespace {

TEST(PopoverPlacement, OpensTowardsTheMiddleCentredAndInsideTheFreeArea)
{
    const QRect screen(0, 27, 1280, 773); // a top bar of 27
    const QSize size(288, 400);
    struct Case {
        const char *name;
        QRect anchor;
        QPoint topLeft;
    };
    const Case cases[] = {
        {"item in a top bar: below it, centred", QRect(600, 2, 22, 22), QPoint(466, 27)},
        {"item in a bottom panel: above it", QRect(600, 770, 22, 22), QPoint(466, 370)},
        {"near the right edge: kept inside", QRect(1270, 2, 22, 22), QPoint(992, 27)},
        {"near the left edge: kept inside", QRect(2, 770, 22, 22), QPoint(0, 370)},
        {"the cursor as anchor", QRect(QPoint(100, 300), QSize(1, 1)), QPoint(0, 301)},
        {"an anchor inside the free area: just below it", QRect(600, 40, 22, 22), QPoint(466, 62)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopoverPlacement::place(c.anchor, size, screen).topLeft(), c.topLeft) << c.name;
    EXPECT_EQ(PopoverPlacement::place(QRect(600, 2, 22, 22), size, screen).size(), size);
    // Taller than the free area: its top stays in view.
    EXPECT_EQ(PopoverPlacement::place(QRect(600, 770, 22, 22), QSize(288, 900), screen).top(), 27);
}

TEST(PopoverPlacement, TheTraysOwnGeometryWinsOverTheCursor)
{
    EXPECT_EQ(PopoverPlacement::anchor(QRect(10, 0, 22, 22), QPoint(500, 500)), QRect(10, 0, 22, 22));
    EXPECT_EQ(PopoverPlacement::anchor(QRect(), QPoint(500, 500)), QRect(500, 500, 1, 1));
}

} // namespace
