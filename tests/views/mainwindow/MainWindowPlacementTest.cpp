// Where the main window opens: inside the screen's available area with its frame, never larger
// than that area, its smallest size lowered to fit a small screen (or a large scale).
#include "views/mainwindow/MainWindowPlacement.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace stillwick;
using MainWindowPlacement::Placement;

namespace stillwick::MainWindowPlacement {
// googletest finds this by argument-dependent lookup, so it has to stand in Placement's own
// namespace. A failed EXPECT_EQ then prints the two rectangles in words.
void PrintTo(const Placement &p, std::ostream *out)
{
    *out << "at (" << p.geometry.x() << ", " << p.geometry.y() << ") " << p.geometry.width() << "x"
         << p.geometry.height() << ", smallest " << p.minimumSize.width() << "x" << p.minimumSize.height();
}
} // namespace stillwick::MainWindowPlacement

TEST(MainWindowPlacement, KeepsTheWindowAndItsFrameInsideTheAvailableArea)
{
    const QSize defaultSize(900, 620);
    const QSize smallest(780, 560);
    // Left, top, right, bottom. Placement geometry leaves the frame out, so a 720x450 area has
    // room for a window of 718x419: 1 + 1 off the width, 30 + 1 off the height.
    const QMargins frame(1, 30, 1, 1);
    const QMargins none;
    struct Case {
        const char *what;
        // Like the expected geometry, this is the window without its frame. Empty means no
        // position was saved, and the default size is used.
        std::optional<QRect> saved;
        QRect available;
        QMargins frame;
        Placement expected;
    };
    // The first case centres window and frame together: 902x651 in 1920x1048 leaves 509 on the
    // left and 198 above, so the window starts at 509 + 1 = 510 and 32 + 198 + 30 = 260. A window
    // pushed back from the bottom right ends one frame width short of the edge: 1920 - 1 - 1000 =
    // 919 and 32 + 1048 - 1 - 700 = 379.
    const Case cases[] = {
        {"a large screen under a panel: the default size centred",
         std::nullopt,
         QRect(0, 32, 1920, 1048),
         frame,
         {QRect(510, 260, 900, 620), smallest}},
        {"1440x900 at scale 2: the whole area, the title bar on it",
         std::nullopt,
         QRect(0, 0, 720, 450),
         frame,
         {QRect(1, 30, 718, 419), QSize(718, 419)}},
        {"1440x900 at scale 1.5 under an 18-point panel: below the panel",
         std::nullopt,
         QRect(0, 18, 960, 582),
         frame,
         {QRect(30, 48, 900, 551), QSize(780, 551)}},
        {"a second screen to the right",
         std::nullopt,
         QRect(1920, 0, 1280, 1024),
         none,
         {QRect(2110, 202, 900, 620), smallest}},
        {"a saved frame that fits stays as it was",
         QRect(100, 100, 1000, 700),
         QRect(0, 32, 1920, 1048),
         frame,
         {QRect(100, 100, 1000, 700), smallest}},
        {"a saved frame past the bottom right corner comes back in",
         QRect(1500, 900, 1000, 700),
         QRect(0, 32, 1920, 1048),
         frame,
         {QRect(919, 379, 1000, 700), smallest}},
        {"a saved frame above the panel comes below it",
         QRect(300, 0, 900, 620),
         QRect(0, 32, 1920, 1048),
         frame,
         {QRect(300, 62, 900, 620), smallest}},
        {"a saved frame larger than the screen shrinks to it",
         QRect(0, 0, 2000, 1500),
         QRect(0, 0, 1280, 800),
         none,
         {QRect(0, 0, 1280, 800), smallest}},
        {"a saved frame smaller than the smallest grows to it",
         QRect(10, 100, 400, 300),
         QRect(0, 32, 1920, 1048),
         frame,
         {QRect(10, 100, 780, 560), smallest}},
        {"a saved frame on a screen much smaller than it was",
         QRect(2000, 40, 1200, 900),
         QRect(0, 0, 720, 450),
         none,
         {QRect(0, 0, 720, 450), QSize(720, 450)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Placement placed =
            MainWindowPlacement::place(c.saved, defaultSize, smallest, c.available, c.frame);
        EXPECT_EQ(placed, c.expected);
        // Checked apart from the expected numbers, so a case added with a wrong expectation still
        // can't let the frame leave the screen. Touching the area's edges counts as inside.
        EXPECT_TRUE(c.available.contains(placed.geometry.marginsAdded(c.frame)));
    }
}
