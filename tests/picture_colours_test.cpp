// A folder picture's colours converted to sRGB from what its file says they
// are: an embedded ICC profile (JPEG APP2, PNG iCCP, HEIF colr prof, WebP
// ICCP, TIFF), or H.273 code points (HEIF and AVIF nclx, PNG cICP); each
// against Debian's transicc converting the same colours through the same
// profile. A damaged profile, one of sRGB itself, or one the show cannot
// use leaves the colours as stored, as does the reading of an installed
// slide.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileOnMachine.h"
#include "FixturePictures.h"
#include "PngFiles.h"
#include "TestPictures.h"
#include "tools/HeifWriter.h"
#include "tools/IccProfiles.h"
#include "tools/JpegWriter.h"
#include "tools/TiffWriter.h"
#include "tools/WebpWriter.h"
#include "vcl/Graphics.h"

using namespace testpictures;
using vcl::Raster;

namespace {

// Saturated and muted colours, in patches 16 pixels wide: lossy coding
// keeps a patch's middle.
const std::vector<uint32_t> kColours = {0xE01818, 0x18C830, 0x2030D0, 0x808080, 0xC08040, 0x40C0A0};
constexpr int kPatch = 16;

Raster Patches(const std::vector<uint32_t>& colours) {
    Raster r(kPatch * int(colours.size()), kPatch);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) r.at(x, y) = colours[size_t(x / kPatch)];
    return r;
}

std::vector<uint32_t> Greys() { return {0x101010, 0x404040, 0x808080, 0xB0B0B0, 0xE8E8E8}; }

// The file's picture as the folder show reads it, each patch's middle.
class Colours : public FileOnMachine {
protected:
    Colours() : FileOnMachine("colours") {}

    std::vector<uint32_t> PatchesOf(std::unique_ptr<vcl::TGraphic> graphic) {
        const Raster shown = graphic->Render(graphic->Width(), graphic->Height());
        std::vector<uint32_t> middles;
        for (int x = kPatch / 2; x < shown.width; x += kPatch) middles.push_back(shown.at(x, kPatch / 2));
        return middles;
    }
    std::vector<uint32_t> Shown(const std::string& bytes) { return PatchesOf(vcl::ReadPictureFile(Write(bytes))); }
};

// A JPEG carrying the profile in APP2 segments, as cameras write one.
std::string JpegWithProfile(const Raster& picture, const std::string& profile) {
    const std::string jpeg = tools::EncodeJpeg(picture, {.quality = 95, .chroma = tools::Chroma::Whole});
    std::string segment = "ICC_PROFILE";
    segment += '\0';
    segment += '\1';
    segment += '\1';
    segment += profile;
    const size_t length = segment.size() + 2;
    return testpics::WithSegment(jpeg, std::string("\xFF\xE2") + char(length >> 8) + char(length & 0xFF) + segment);
}

std::string Compressed(const std::string& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
    out.resize(size);
    return out;
}

std::string PngOf(const Raster& picture, bool grey = false) {
    testpng::Image image = testpng::ImageOf(picture);
    if (grey) {
        testpng::Image g(picture.width, picture.height, PNG_COLOR_TYPE_GRAY, 8);
        for (uint32_t pixel : picture.pixels) g.samples.push_back(uint16_t(pixel & 0xFF));
        image = g;
    }
    return testpng::Write(image);
}

std::string PngWithProfile(const Raster& picture, const std::string& profile, bool grey = false) {
    return testpng::Inserted(PngOf(picture, grey), "IDAT",
                             testpng::Chunk("iCCP", std::string("profile\0\0", 9) + Compressed(profile)));
}

std::string PngWithCicp(const Raster& picture, uint8_t primaries, uint8_t transfer) {
    return testpng::Inserted(PngOf(picture), "IDAT",
                             testpng::Chunk("cICP", std::string{char(primaries), char(transfer), 0, 1}));
}

// Each colour within tolerance of transicc's answer.
void ExpectConverted(const std::vector<uint32_t>& shown, const std::vector<SrgbColour>& expected, double tolerance) {
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const double channels[] = {expected[i].red, expected[i].green, expected[i].blue};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double(shown[i] >> (16 - 8 * c) & 0xFF), channels[c], tolerance)
                << "patch " << i << ", channel " << c;
    }
}

struct Carrier {
    const char* name;
    std::function<std::string(const Raster&, const std::string& profile)> file;
    double tolerance;  // beyond transicc's unrounded answer: rounding, and what lossy coding loses
};

const Carrier kCarriers[] = {
    {"JPEG APP2", JpegWithProfile, 3.0},
    {"PNG iCCP", [](const Raster& r, const std::string& p) { return PngWithProfile(r, p); }, 1.0},
    {"HEIF colr prof", [](const Raster& r, const std::string& p) { return HeicFile(r, {.iccProfile = p}); }, 4.0},
    {"WebP ICCP",
     [](const Raster& r, const std::string& p) { return WebpFile(r, {}, {.lossless = true, .iccProfile = p}); }, 1.0},
    {"TIFF", [](const Raster& r, const std::string& p) { return TiffFile(r, {}, {.iccProfile = p}); }, 1.0},
};

TEST_F(Colours, DisplayP3AndAdobeRgbAreConvertedToSrgbAsTransiccConvertsThem) {
    for (const auto& [space, profile] : {std::pair{"Display P3", DisplayP3Profile()}, {"Adobe RGB", AdobeRgbProfile()}}) {
        const std::vector<SrgbColour> expected = TransiccToSrgb(profile, kColours);
        for (const Carrier& carrier : kCarriers) {
            SCOPED_TRACE(std::string(space) + " in " + carrier.name);
            ExpectConverted(Shown(carrier.file(Patches(kColours), profile)), expected, carrier.tolerance);
        }
    }
}

// Display P3 said by code points: primaries 12 (P3, D65 white), transfer
// 13 (sRGB's curve), as an AVIF or iPhone's HEIF says it.
TEST_F(Colours, CodePointsOfDisplayP3AreConvertedAsItsProfileIs) {
    const std::vector<SrgbColour> expected = TransiccToSrgb(DisplayP3Profile(), kColours);
    const Nclx p3{12, 13};
    const struct {
        const char* name;
        std::string file;
        double tolerance;
    } files[] = {
        {"HEIF nclx", HeicFile(Patches(kColours), {.nclx = p3}), 4.0},
        {"AVIF nclx", AvifFile(Patches(kColours), {}, {.nclx = p3}), 4.0},
        {"PNG cICP", PngWithCicp(Patches(kColours), 12, 13), 1.0},
    };
    for (const auto& [name, file, tolerance] : files) {
        SCOPED_TRACE(name);
        ExpectConverted(Shown(file), expected, tolerance);
    }
}

TEST_F(Colours, AGreyProfileConvertsAGreyPicture) {
    const std::vector<SrgbColour> expected = TransiccToSrgb(GreyProfile(), Greys());
    ExpectConverted(Shown(PngWithProfile(Patches(Greys()), GreyProfile(), true)), expected, 1.0);
    ExpectConverted(Shown(TiffFile(Patches(Greys()), {}, {.colours = TiffColours::Grey, .iccProfile = GreyProfile()})),
                    expected, 1.0);
}

// What the show cannot use leaves the stored colours: a profile cut short
// or of garbage, sRGB's own, a grey profile on a colour picture, an HDR
// transfer (PQ), primaries it does not know; and the installed slides are
// read as stored whatever their file says.
TEST_F(Colours, WhatCannotBeUsedLeavesTheColoursAsStored) {
    const Raster picture = Patches(kColours);
    const std::string p3 = DisplayP3Profile();
    const struct {
        const char* name;
        std::string file;
    } files[] = {
        {"a profile cut short", PngWithProfile(picture, p3.substr(0, p3.size() / 2))},
        {"a profile of garbage", PngWithProfile(picture, std::string(300, 'x'))},
        {"sRGB's own profile", PngWithProfile(picture, SrgbProfile())},
        {"a grey profile on colours", PngWithProfile(picture, GreyProfile())},
        {"PQ code points", PngWithCicp(picture, 9, 16)},
        {"unknown primaries", PngWithCicp(picture, 99, 13)},
        {"unspecified code points", PngWithCicp(picture, 2, 2)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Shown(file), kColours);
    }
    const std::string slide = "C:\\WINDOWS\\zarp\\a.png";
    machine.WriteFile(slide, PngWithProfile(picture, p3));
    EXPECT_EQ(PatchesOf(vcl::ReadGraphic(slide)), kColours) << "an installed slide's colours are its file's";
}

}  // namespace
