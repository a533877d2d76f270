/*
 * Holds the table of demo slides and turns an entry into pixels or into a JPEG file. A slide's
 * scene is painted upright at the slide's size; for the file, the pixels are then moved to where
 * the slide's orientation stores them and handed to the encoder together with the same options.
 * The table is constant, and pictures are painted anew at each call.
 */
#include "tools/DemoSlides.h"

namespace tools {

namespace {

constexpr Chroma k420 = Chroma::Halved, k422 = Chroma::HalvedAcross, k444 = Chroma::Whole, kGrey = Chroma::Grey;

Scene Look(View view, Hour hour, uint32_t seed) { return {view, hour, seed}; }
// A Field scene at noon with one to three block colours on a ground.
Scene Colours(uint32_t seed, uint32_t ground, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    Scene scene{View::Field, Hour::Noon, seed, ground, {a, b, c}, 1};
    // The count comes from the last colour that is not 0, so black cannot be given as b or c:
    // slide c passes two colours and gets 2, slide i passes three and gets 3.
    scene.blockCount = c ? 3 : b ? 2 : 1;
    return scene;
}
// The default orientation 0 falls to StoredAt's default case, which leaves each pixel where it was
// painted.
JpegOptions File(Chroma chroma, bool progressive, int quality = 90, int orientation = 0) {
    return {quality, chroma, progressive, orientation};
}

// Sizes are upright ones, also for the slides stored on their side: k is 1080 x 1920 here and 1920
// x 1080 in its file. Callers find slides by position, so moving an entry changes which slide a
// name gets.
const std::array<DemoSlide, 30> kSlides = {{
    {640, 480, Look(View::Water, Hour::Sunset, 11), File(k420, false)},                      // a
    {640, 480, Look(View::Hills, Hour::Dawn, 12), File(k420, true)},                         // b
    {640, 480, Colours(13, 0x5A1A1E, 0xE0552E, 0xF2A33A), File(k444, false)},               // c
    {480, 640, Look(View::Sky, Hour::Noon, 14), File(k422, false)},                          // d
    {320, 240, Look(View::Hills, Hour::Night, 15), File(k420, false)},                       // e
    {1024, 768, Look(View::Hills, Hour::Morning, 16), File(k420, true)},                     // f
    {640, 480, Look(View::Hills, Hour::Morning, 17), File(kGrey, false)},                    // g
    {2560, 1440, Look(View::Water, Hour::Evening, 18), File(k420, true, 88)},                // h
    {720, 480, Colours(19, 0x1E3A4C, 0x3F8C9A, 0x9CC9C2, 0x254F74), File(k444, true)},      // i
    {640, 480, Look(View::Dunes, Hour::Evening, 20), File(k422, false)},                     // j
    {1080, 1920, Look(View::Water, Hour::Dawn, 21), File(k420, false, 88, 6)},               // k
    {512, 384, Look(View::Aurora, Hour::Night, 22), File(k420, false)},                      // l
    {960, 720, Look(View::Hills, Hour::Dusk, 23), File(k422, false)},                        // m
    {600, 600, Colours(24, 0xC9962E, 0xF1D06A, 0xE38B2C), File(k444, true)},                // n
    {640, 480, Look(View::Water, Hour::Noon, 25), File(k420, true)},                         // o
    {400, 300, Look(View::Water, Hour::Dawn, 26), File(kGrey, true)},                        // p
    {1280, 720, Look(View::Sky, Hour::Evening, 27), File(k420, false)},                      // q
    {450, 600, Colours(28, 0x2D2440, 0x7A4A8C, 0xD78A6A), File(k422, false)},               // r
    {800, 600, Look(View::Water, Hour::Night, 29), File(k420, true)},                        // s
    {640, 480, Look(View::Hills, Hour::Evening, 30), File(k444, false, 90, 8)},              // t
    {1152, 864, Look(View::Dunes, Hour::Dawn, 31), File(k422, true)},                        // u
    {640, 480, Look(View::Sky, Hour::Dawn, 32), File(k420, false)},                          // v
    {560, 420, Colours(33, 0xE6B7B7, 0xF4DCCB, 0x7FA3C8), File(k444, false)},               // w
    {1600, 1200, Look(View::Hills, Hour::Sunset, 34), File(k420, false)},                    // x
    {384, 288, Look(View::Dunes, Hour::Dusk, 35), File(k422, true)},                         // y
    {1366, 768, Look(View::Aurora, Hour::Night, 36), File(k420, true)},                      // z
    {640, 480, Colours(37, 0x1F3D2E, 0x4F8A5B, 0x2E5F7A, 0xA8C686), File(k420, false)},     // za
    {360, 640, Look(View::Water, Hour::Morning, 38), File(k420, false)},                     // zb
    {840, 630, Look(View::Sky, Hour::Morning, 39), File(k422, true)},                        // zc
    {640, 480, Look(View::Water, Hour::Dusk, 40), File(k444, true)},                         // zd
}};

// Where the upright pixel (x, y) of a w x h picture lies in the picture as
// stored with that Exif orientation.
void StoredAt(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
    // Cases 5 to 8 swap the axes, so sx runs over the upright height and sy over the width. For
    // slide k (orientation 6, 1080 x 1920) the upright top left pixel (0, 0) goes to (0, 1079),
    // the stored bottom left; a viewer's quarter turn clockwise brings it back.
    switch (orientation) {
    case 2: sx = w - 1 - x, sy = y; return;
    case 3: sx = w - 1 - x, sy = h - 1 - y; return;
    case 4: sx = x, sy = h - 1 - y; return;
    case 5: sx = y, sy = x; return;
    case 6: sx = y, sy = w - 1 - x; return;
    case 7: sx = h - 1 - y, sy = w - 1 - x; return;
    case 8: sx = h - 1 - y, sy = x; return;
    default: sx = x, sy = y; return;
    }
}

vcl::Raster Stored(const vcl::Raster& upright, int orientation) {
    // Must name the same orientations in which StoredAt swaps the axes, or pixels would land
    // outside the stored picture.
    const bool sideways = orientation >= 5 && orientation <= 8;
    vcl::Raster stored(sideways ? upright.height : upright.width, sideways ? upright.width : upright.height);
    for (int y = 0; y < upright.height; ++y)
        for (int x = 0; x < upright.width; ++x) {
            int sx = 0, sy = 0;
            StoredAt(orientation, upright.width, upright.height, x, y, sx, sy);
            // StoredAt maps the upright pixels one to one onto the stored ones, so this fills the
            // whole raster.
            stored.at(sx, sy) = upright.at(x, y);
        }
    return stored;
}

}  // namespace

// Gives the table itself, not a copy. Its entries are built by ordinary functions, so initialisers
// of statics in other source files should not count on it being filled.
const std::array<DemoSlide, 30>& DemoSlides() { return kSlides; }

vcl::Raster UprightPicture(const DemoSlide& slide) { return Paint(slide.scene, slide.width, slide.height); }

// The turn of the pixels and the orientation given to the encoder come from the same field, which
// keeps the two in agreement.
std::string SlideFile(const DemoSlide& slide) {
    return EncodeJpeg(Stored(UprightPicture(slide), slide.file.orientation), slide.file);
}

}  // namespace tools
