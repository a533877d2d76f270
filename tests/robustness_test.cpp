// The show over hours of bad slides, on the headless machine: pictures whose
// header claims an absurd size are refused by the reader before anything
// large is allocated, the show goes on with the next slide, and a long run
// through missing, corrupt and valid slides holds no more memory at the end
// than after its first round.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include <jerror.h>
#include "LittleMemory.h"
#include "TestPictures.h"
#include "backends/headless/Machine.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/JpegCodec.h"
#include "zarp/Locations.h"
#include "zarp/program.h"
#include "zarp/saver.h"
#include "tools/JpegWriter.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZARP_ASAN 1
#endif
#if defined(ZARP_ASAN)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using headless::Machine;

const std::string Folder = "C:\\WINDOWS\\zarp\\";
const std::string Key = "Software\\zarp";
constexpr int kDelaySeconds = 3;

// Bytes the program holds on the heap now (the sanitizer's allocator keeps
// its own count).
size_t HeapInUse() {
#if defined(ZARP_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Peak resident memory of this process so far, in bytes.
int64_t PeakResident() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

std::string Jpeg(int w, int h, uint32_t color) { return tools::EncodeJpeg(vcl::Raster(w, h, color), 90, true); }

// A small JPEG whose frame header claims w x h.
std::string ClaimingSize(int w, int h) { return testpics::ClaimingSize(Jpeg(16, 16, 0x808080), w, h); }

std::string JpegReport(int code) { return "JPEG error #" + std::to_string(code) + "."; }

void Settings(Machine& m) {
    m.SetDword(Key, "delay", kDelaySeconds);
    m.SetDword(Key, "scaling", 100);
}

// Virtual time between tick k and the next: the tick's wipe and load are done.
int64_t AfterTick(int k) { return int64_t(k) * kDelaySeconds * 1000 + 2500; }

// A progressive file is drawn from all its coefficients at once: at full
// colour resolution 6 bytes a pixel, so 90 megapixels, within the pixel
// limit, need more than the decoder may hold. It is refused at its load like
// the claims beyond the pixel limit, not when it is first drawn.
TEST(HugeClaims, RefusedByTheReaderAndTheShowGoesOn) {
    ASSERT_GT(int64_t(20000) * 10000, vcl::MaxPicturePixels);
    ASSERT_LT(int64_t(10912) * 8208, vcl::MaxPicturePixels);
    Machine m(320, 240);
    m.recordLines = false;
    Settings(m);
    m.WriteFile(Folder + "a.jpg", Jpeg(64, 48, 0xC81E1E));
    m.WriteFile(Folder + "b.jpg", ClaimingSize(65500, 65500));
    m.WriteFile(Folder + "c.jpg", Jpeg(72, 48, 0x1EC81E));
    m.WriteFile(Folder + "d.jpg", ClaimingSize(20000, 10000));
    m.WriteFile(Folder + "e.jpg", Jpeg(80, 48, 0x1E1EC8));
    m.WriteFile(Folder + "f.jpg", testpics::ClaimingSize(testpics::SolidJpeg(16, 16, 0x808080, true), 10912, 8208));
    m.WriteFile(Folder + "g.jpg", Jpeg(88, 48, 0x1E1EC8));
    std::vector<int> widths;
    for (int k = 1; k <= 6; ++k) m.At(AfterTick(k), [&] { widths.push_back(saver::Form1->Image1->Picture.Width()); });
    m.StopAt(AfterTick(6) + 100);
    const int64_t peakBefore = PeakResident();
    m.Run("/s", program::ProcessMain);

    EXPECT_EQ(widths, (std::vector<int>{64, 72, 72, 80, 80, 88}));  // a stays, then c, c stays, e, e stays, g
    ASSERT_EQ(m.boxes.size(), 3u);
    for (const auto& box : m.boxes) EXPECT_EQ(box.text, JpegReport(JERR_IMAGE_TOO_BIG));
    EXPECT_EQ(m.boxes[0].detail, Folder + "b.jpg: 65500 x 65500 pixels, more than 100 megapixels");
    EXPECT_EQ(m.boxes[1].detail, Folder + "d.jpg: 20000 x 10000 pixels, more than 100 megapixels");
    EXPECT_EQ(m.boxes[2].detail,
              Folder + "f.jpg: progressive, 10912 x 8208 pixels: needs 512.5 MB of decoder memory, more than 512 MB");
    // Reported during the tick that loads it, before the next slide is drawn.
    EXPECT_GT(m.boxes[2].at, int64_t(5) * kDelaySeconds * 1000);
    EXPECT_LT(m.boxes[2].at, AfterTick(5));
    // Any of the claims, had it been believed, needs hundreds of megabytes.
    EXPECT_LT(PeakResident() - peakBefore, int64_t(64) << 20);
}

// A claim within the limits is believed, but a picture whose data ends at
// once fails before its pixels (here 200 MB of them) are allocated. (With
// its end marker in place the decoder would fill the rest in as grey.)
TEST(HugeClaimsDeathTest, DataThatEndsAtOnceAllocatesNoPixels) {
    std::string claim = ClaimingSize(10000, 7500);
    claim.resize(claim.size() - 2);
    ASSERT_EQ(vcl::ReadJpegHeader(claim).width, 10000);
    testmem::ExpectRaisedWithinMemory([&] { vcl::DecodeJpegToSize(claim, 9000, 6000); },
                                      testmem::JpegErrorNumbered(JERR_INPUT_EOF));
}

// Slide p of the catalogue, by what is wrong with it.
enum class Kind { Valid, Missing, Garbage, Truncated, HugeClaim };

Kind KindOf(int p) {
    switch (p) {
    case 1: case 17: return Kind::HugeClaim;
    case 4: case 15: case 29: return Kind::Missing;
    case 5: case 22: return Kind::Garbage;
    case 6: case 11: return Kind::Truncated;
    default: return Kind::Valid;
    }
}

void InstallMixedSlides(Machine& m) {
    for (int p = 0; p < 30; ++p) {
        const std::string path = Folder + zarp::SlideCatalogue[size_t(p)];
        const std::string valid = Jpeg(40 + 8 * p, 30 + 4 * (p % 7), 0x102030u * uint32_t(p + 1));
        switch (KindOf(p)) {
        case Kind::Valid: m.WriteFile(path, valid); break;
        case Kind::Missing: break;
        case Kind::Garbage: m.WriteFile(path, "no picture here"); break;
        case Kind::Truncated: m.WriteFile(path, valid.substr(0, valid.size() / 2)); break;
        case Kind::HugeClaim: m.WriteFile(path, ClaimingSize(65500, 65500)); break;
        }
    }
}

// Ten rounds of the catalogue with a wipe and a slide every tick. The
// sampling and bookkeeping inside the run allocate nothing that outlives
// them, so the heap tells what the program itself keeps.
TEST(LongShow, ThreeHundredTicksOfMixedSlidesLeakNothing) {
    constexpr int kTicks = 300, kFirstRound = 30;
    Machine m(320, 240);
    m.recordLines = false;
    Settings(m);
    InstallMixedSlides(m);

    std::vector<size_t> heap(kTicks + 1, 0);
    std::vector<size_t> reports(kTicks + 1, 0);
    std::vector<int> widths(kTicks + 1, 0);
    m.trace.reserve(4096);
    m.boxes.reserve(64);
    for (int k = 1; k <= kTicks; ++k)
        m.At(AfterTick(k), [&, k] {
            reports[size_t(k)] = m.boxes.size();
            widths[size_t(k)] = saver::Form1->Image1->Picture.Width();
            // What the machine records for the test is not the program's.
            m.trace.clear();
            m.boxes.clear();
            heap[size_t(k)] = HeapInUse();
        });
    m.StopAt(AfterTick(kTicks) + 100);
    const headless::RunResult result = m.Run("/s", program::ProcessMain);
    EXPECT_TRUE(result.stopped);

    // Every bad slide was reported once per round, and the show went on.
    for (int k = 1; k <= kTicks; ++k) {
        const Kind kind = KindOf(k % 30);
        EXPECT_EQ(reports[size_t(k)], kind == Kind::Valid ? 0u : 1u) << "tick " << k;
        if (kind == Kind::Valid) {
            EXPECT_EQ(widths[size_t(k)], 40 + 8 * (k % 30)) << "tick " << k;
        }
    }
    const int64_t growth = int64_t(heap[kTicks]) - int64_t(heap[kFirstRound]);
    EXPECT_LT(growth, 256 * 1024) << "heap after tick " << kFirstRound << ": " << heap[kFirstRound]
                                  << ", after tick " << kTicks << ": " << heap[kTicks];
}

}  // namespace
