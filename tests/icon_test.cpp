// The program's icon as tools/makeicon writes it: the sizes Windows asks
// for, 32 bits, the small pictures' masks agreeing with their alpha, the
// largest a PNG; a slide in its frame, with transparent corners.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

#ifdef ZARP_MAKEICON

// Runs the icon maker once, reads its output into a string and walks the ICO format by byte
// offset: header, 16-byte directory entries, then the picture each entry points to. Le reads the
// container and bitmap fields, Be32 the PNG ones, which are stored high byte first. Neither checks
// bounds, so size assertions have to come before reads that rely on them.
uint32_t Le(const std::string& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(d[at + size_t(i)]);
    return v;
}

uint32_t Be32(const std::string& d, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(d[at + size_t(i)]);
    return v;
}

// The process id keeps test processes running at once from sharing a file. ASSERT_ cannot be used
// in a function that returns a value, so a failed run is recorded and the caller's size check
// stops on empty output.
std::string MakeIcon() {
    const auto path = std::filesystem::temp_directory_path() / ("zarp-icon-" + std::to_string(::getpid()) + ".ico");
    const std::string command = std::string(ZARP_MAKEICON) + " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

TEST(Icon, HoldsEverySizeWindowsAsksForWithAlphaAndAgreeingMasks) {
    const std::string ico = MakeIcon();
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(Le(ico, 0, 2), 0u);
    EXPECT_EQ(Le(ico, 2, 2), 1u) << "an icon, not a cursor";
    const uint32_t count = Le(ico, 4, 2);
    const int sizes[] = {16, 24, 32, 48, 256};
    // Fatal, because the loop indexes sizes by entry; the entries must also come in this order.
    ASSERT_EQ(count, std::size(sizes));
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        const int size = sizes[i];
        SCOPED_TRACE(size);
        // One byte cannot hold 256, so the format writes it as 0.
        EXPECT_EQ(uint8_t(ico[entry]), size == 256 ? 0 : size);
        EXPECT_EQ(Le(ico, entry + 6, 2), 32u) << "32 bits";
        const uint32_t length = Le(ico, entry + 8, 4), offset = Le(ico, entry + 12, 4);
        // Widened before adding, so a huge offset cannot wrap round in 32 bits and pass.
        ASSERT_LE(size_t(offset) + length, ico.size());
        const std::string image = ico.substr(offset, length);
        if (size == 256) {
            ASSERT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(image.substr(12, 4), "IHDR");
            EXPECT_EQ(Be32(image, 16), 256u);
            EXPECT_EQ(Be32(image, 20), 256u);
            EXPECT_EQ(uint8_t(image[24]), 8) << "8 bits a channel";
            EXPECT_EQ(uint8_t(image[25]), 6) << "RGBA";
            continue;
        }
        ASSERT_EQ(Le(image, 0, 4), 40u) << "a bitmap header";
        EXPECT_EQ(int(Le(image, 4, 4)), size);
        EXPECT_EQ(int(Le(image, 8, 4)), 2 * size) << "colours and mask";
        // Mask rows hold one bit a pixel, padded to 4 bytes: 24 pixels take 4 bytes, 48 take 8.
        const size_t stride = ((size_t(size) + 31) / 32) * 4;
        ASSERT_EQ(image.size(), 40 + size_t(size) * size * 4 + stride * size);
        // Rows are stored bottom up, and alpha is the fourth byte of each pixel.
        auto alpha = [&](int x, int y) { return uint8_t(image[40 + (size_t(size - 1 - y) * size + x) * 4 + 3]); };
        auto masked = [&](int x, int y) {
            const size_t row = 40 + size_t(size) * size * 4 + size_t(size - 1 - y) * stride;
            // The leftmost pixel is the high bit: x = 10 is byte 1, shifted by 5.
            return (uint8_t(image[row + size_t(x) / 8]) >> (7 - x % 8) & 1) != 0;
        };
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) ASSERT_EQ(masked(x, y), alpha(x, y) == 0) << x << "," << y;
        EXPECT_EQ(alpha(0, 0), 0) << "transparent corner";
        EXPECT_EQ(alpha(size - 1, size - 1), 0) << "transparent corner";
        EXPECT_EQ(alpha(size / 2, size / 2), 255) << "the slide is opaque";
    }
}

#else

// Keeps the same test name, so a build without the tool reports a skip rather than lacking the
// test.
TEST(Icon, HoldsEverySizeWindowsAsksForWithAlphaAndAgreeingMasks) { GTEST_SKIP() << "no icon maker without zlib"; }

#endif

}  // namespace
