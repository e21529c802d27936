#include "views/tray/PopoverPlacement.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <limits>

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

TEST(PopoverPlacement, TheTraysGeometryThenTheTraysPointThenTheCursor)
{
    const QPoint cursor(100, 800);
    struct Case {
        const char *name;
        QRect trayGeometry;
        QPoint trayPoint;
        QRect anchor;
    } cases[] = {
        {"the item's own geometry (XEmbed)", QRect(10, 0, 22, 22), QPoint(), QRect(10, 0, 22, 22)},
        {"its geometry over a point", QRect(10, 0, 22, 22), QPoint(1300, 20), QRect(10, 0, 22, 22)},
        {"the host's point (a status notifier item)", QRect(), QPoint(1300, 20), QRect(1300, 20, 1, 1)},
        {"a point on an edge of the desktop", QRect(), QPoint(0, 20), QRect(0, 20, 1, 1)},
        {"no point from the host: the cursor", QRect(), QPoint(0, 0), QRect(100, 800, 1, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopoverPlacement::anchor(c.trayGeometry, c.trayPoint, cursor), c.anchor) << c.name;

    // A click on an item in a top bar: the popover opens by the item, not at the cursor far below.
    const QRect screen(0, 0, 1920, 1080);
    const QRect placed = PopoverPlacement::place(PopoverPlacement::anchor(QRect(), QPoint(1300, 20), cursor),
                                                 QSize(288, 400), screen);
    EXPECT_EQ(placed.topLeft(), QPoint(1156, 21));
}

// A tray's point is in the desktop's device pixels: on a screen scaled twice, half as far from
// its corner in the app's pixels.
TEST(PopoverPlacement, ATraysPointIsBroughtToTheAppsPixelsOnItsScreen)
{
    const QList<PopoverPlacement::Screen> one{{QRect(0, 0, 1280, 800), 1}};
    // Side by side: 2560x1600 device pixels shown as 1280x800, then an unscaled one.
    const QList<PopoverPlacement::Screen> mixed{{QRect(0, 0, 1280, 800), 2}, {QRect(2560, 0, 1024, 768), 1}};
    const QList<PopoverPlacement::Screen> oneAndAHalf{{QRect(0, 0, 1280, 720), 1.5}};
    struct Case {
        const char *name;
        QList<PopoverPlacement::Screen> screens;
        QPoint device;
        QPoint logical;
    } cases[] = {
        {"unscaled: as it is", one, QPoint(1000, 20), QPoint(1000, 20)},
        {"scaled twice", mixed, QPoint(2000, 40), QPoint(1000, 20)},
        {"the scaled screen's last pixel", mixed, QPoint(2559, 1599), QPoint(1279, 799)},
        {"on the unscaled screen beside it: from its corner", mixed, QPoint(2600, 30), QPoint(2600, 30)},
        {"one and a half", oneAndAHalf, QPoint(1500, 30), QPoint(1000, 20)},
        {"on no screen: as it is", one, QPoint(5000, 20), QPoint(5000, 20)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopoverPlacement::fromDevicePixels(c.device, c.screens), c.logical) << c.name;
}

// A tray may give any point, the ends of the int range included: the popover opens inside the
// free area, by the edge the point lies beyond, on screens scaled or not.
TEST(PopoverPlacement, PointsAtTheEndsOfTheRangeOpenByTheEdgesTheyLieBeyond)
{
    constexpr int least = std::numeric_limits<int>::min();
    constexpr int most = std::numeric_limits<int>::max();
    const QRect available(0, 27, 1280, 773); // under a top bar of 27
    const QSize size(288, 400);
    struct Case {
        const char *name;
        QPoint point;
        QPoint topLeft;
    } cases[] = {
        {"far left", QPoint(least, 20), QPoint(0, 27)},
        {"far right", QPoint(most, 20), QPoint(992, 27)},
        {"far above", QPoint(640, least), QPoint(496, 27)},
        {"far below", QPoint(640, most), QPoint(496, 400)},
        {"far left and above", QPoint(least, least), QPoint(0, 27)},
        {"far right and below", QPoint(most, most), QPoint(992, 400)},
        {"far left and below", QPoint(least, most), QPoint(0, 400)},
        {"far right and above", QPoint(most, least), QPoint(992, 27)},
        {"just beyond the left edge", QPoint(-1, 20), QPoint(0, 27)},
        {"beyond the bottom", QPoint(640, 1600), QPoint(496, 400)},
    };
    for (const qreal ratio : {1.0, 2.0}) {
        const QList<PopoverPlacement::Screen> screens{{QRect(0, 0, 1280, 800), ratio}};
        for (const Case &c : cases) {
            // As the tray item goes from the host's point to the popover's place.
            const QPoint point = PopoverPlacement::fromDevicePixels(c.point, screens);
            const QRect anchor = PopoverPlacement::anchor(QRect(), point, QPoint(100, 300));
            EXPECT_EQ(PopoverPlacement::place(anchor, size, available), QRect(c.topLeft, size))
                << c.name << " at " << ratio << "x";
        }
    }
}

} // namespace
