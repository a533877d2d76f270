// A part of a surface drawn on as a surface of its own (vcl::AreaSurface):
// what the show on every monitor draws each monitor's slide and wipe with.
#include <gtest/gtest.h>

#include <string>

#include "vcl/AreaSurface.h"
#include "vcl/RasterSurface.h"

namespace {

constexpr uint32_t White = 0xFFFFFF;
const vcl::TRect Area = vcl::Rect(100, 50, 260, 170);  // 160 x 120 in a 400 x 300 surface

struct Drawn {
    vcl::Raster whole;  // through the area
    vcl::Raster alone;  // on a surface of the area's size, for comparison
};

template <class Draw>
Drawn DrawBoth(Draw draw) {
    Drawn d{vcl::Raster(400, 300, White), vcl::Raster(Area.Width(), Area.Height(), White)};
    vcl::RasterSurface whole(d.whole), alone(d.alone);
    vcl::AreaSurface area(whole, Area);
    draw(area);
    draw(alone);
    return d;
}

bool OutsideUntouched(const vcl::Raster& whole) {
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < whole.width; ++x)
            if (!(x >= Area.Left && x < Area.Right && y >= Area.Top && y < Area.Bottom) && whole.at(x, y) != White)
                return false;
    return true;
}

int DifferencesInside(const Drawn& d) {
    int differences = 0;
    for (int y = 0; y < d.alone.height; ++y)
        for (int x = 0; x < d.alone.width; ++x)
            differences += d.whole.at(x + Area.Left, y + Area.Top) != d.alone.at(x, y);
    return differences;
}

bool PaintedNear(const vcl::Raster& r, int x, int y, int dx, int dy) {
    for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx)
            if (nx >= 0 && ny >= 0 && nx < r.width && ny < r.height && r.at(nx + dx, ny + dy) != White) return true;
    return false;
}

// Pixels painted on one side with none painted within a pixel on the other.
int StrayPixels(const Drawn& d) {
    int stray = 0;
    for (int y = 0; y < d.alone.height; ++y)
        for (int x = 0; x < d.alone.width; ++x) {
            if (d.alone.at(x, y) != White && !PaintedNear(d.whole, x, y, Area.Left, Area.Top)) ++stray;
            if (d.whole.at(x + Area.Left, y + Area.Top) != White && !PaintedNear(d.alone, x, y, 0, 0)) ++stray;
        }
    return stray;
}

TEST(AreaSurface, IsTheAreasSize) {
    vcl::Raster raster(400, 300);
    vcl::RasterSurface whole(raster);
    vcl::AreaSurface area(whole, Area);
    EXPECT_EQ(area.Width(), 160);
    EXPECT_EQ(area.Height(), 120);
}

// Lines in the area's own coordinates: those inside land on the whole
// surface exactly as on a surface of the area's size; those that leave it
// are cut at its edge, each pixel within one of that surface's own
// clipping, and nothing lands outside it.
TEST(AreaSurface, LinesStayInsideTheArea) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        bool exact;
    };
    const Case cases[] = {
        {"inside", 10, 10, 150, 100, true},
        {"corner to corner inside", 0, 0, 159, 119, true},
        {"to one past the last column", 0, 119, 160, 119, true},
        {"to one past each edge", 80, 60, -1, -1, true},
        {"to one past the far corner", 80, 60, 160, 120, true},
        {"along the edge beyond", 160, 0, 160, 120, true},
        {"down past the bottom", 10, 10, 40, 400, false},
        {"shallow, leaving on the right", 10, 60, 500, 80, false},
        {"from outside to outside across", -50, -30, 300, 200, false},
        {"steep, leaving by the minor axis", 150, 0, 170, 119, false},
        {"entirely outside", -10, -10, -10, 200, true},
        {"far away", -2000000000, 5, 2000000000, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = DrawBoth([&](vcl::Surface& s) { s.Line(c.x0, c.y0, c.x1, c.y1, 0); });
        EXPECT_TRUE(OutsideUntouched(d.whole));
        EXPECT_EQ(StrayPixels(d), 0);
        if (c.exact) {
            EXPECT_EQ(DifferencesInside(d), 0);
        }
    }
}

TEST(AreaSurface, RectanglesAndPicturesAreCutToTheArea) {
    vcl::Raster picture(300, 300, 0x123456);
    const Drawn d = DrawBoth([&](vcl::Surface& s) {
        s.FillRect(vcl::Rect(-20, -20, 40, 40), 0);
        s.PutRaster(100, 80, picture);
    });
    EXPECT_TRUE(OutsideUntouched(d.whole));
    EXPECT_EQ(DifferencesInside(d), 0);
    EXPECT_EQ(d.whole.at(Area.Left, Area.Top), 0u);
    EXPECT_EQ(d.whole.at(Area.Right - 1, Area.Bottom - 1), 0x123456u);
}

}  // namespace
