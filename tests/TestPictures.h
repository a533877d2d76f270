// Pictures made on the spot for tests: JPEG files of one colour or of
// distinct sizes, Exif data to tag them with, and pictures stored turned
// as a tag says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/JpegWriter.h"

#include "vcl/Surface.h"

namespace testpics {

// A w x h JPEG of one colour (0xRRGGBB), quality 100 without chroma
// subsampling, so that it decodes to within a step or two of the colour;
// in several scans when progressive.
inline std::string SolidJpeg(int w, int h, uint32_t rgb, bool progressive = false) {
    return tools::EncodeJpeg(vcl::Raster(w, h, rgb), 100, false,
                             progressive ? tools::JpegScans::Progressive : tools::JpegScans::One);
}

// Offset of the first frame header (SOF0, SOF1 or SOF2 marker), or npos.
inline size_t FrameHeader(const std::string& jpeg) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) >= 0xC0 && uint8_t(jpeg[i + 1]) <= 0xC2) return i;
    return std::string::npos;
}

// The same file claiming another size: only its frame header changes.
inline std::string ClaimingSize(std::string jpeg, int w, int h) {
    const size_t sof = FrameHeader(jpeg);
    if (sof == std::string::npos) throw std::invalid_argument("no frame header");
    jpeg[sof + 5] = char(h >> 8), jpeg[sof + 6] = char(h & 0xFF);
    jpeg[sof + 7] = char(w >> 8), jpeg[sof + 8] = char(w & 0xFF);
    return jpeg;
}

// ---- Exif data, written byte by byte

// One entry of an image directory; `value` is the value field's first bytes
// (for one SHORT, the number itself).
struct ExifEntry {
    uint16_t tag, type;
    uint32_t count, value;
};
constexpr uint16_t kOrientationTag = 0x0112, kShort = 3, kLong = 4;

inline void PutNumber(std::string& out, uint32_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out += char((value >> shift) & 0xFF);
    }
}

// The content of an Exif APP1 segment: the signature, a TIFF header in
// either byte order whose first directory starts at `directoryOffset`
// (normally 8, right after the header), that directory with the entries,
// and a zero link to the next one.
inline std::string ExifContent(const std::vector<ExifEntry>& entries, bool bigEndian, uint32_t directoryOffset = 8) {
    std::string tiff = bigEndian ? "MM" : "II";
    PutNumber(tiff, 42, 2, bigEndian);
    PutNumber(tiff, directoryOffset, 4, bigEndian);
    if (directoryOffset > 8 && directoryOffset < 4096) tiff.append(directoryOffset - 8, '\0');
    PutNumber(tiff, uint32_t(entries.size()), 2, bigEndian);
    for (const ExifEntry& e : entries) {
        PutNumber(tiff, e.tag, 2, bigEndian);
        PutNumber(tiff, e.type, 2, bigEndian);
        PutNumber(tiff, e.count, 4, bigEndian);
        if (e.type == kShort && e.count == 1) {
            PutNumber(tiff, e.value, 2, bigEndian);
            tiff.append(2, '\0');
        } else {
            PutNumber(tiff, e.value, 4, bigEndian);
        }
    }
    PutNumber(tiff, 0, 4, bigEndian);
    return std::string("Exif\0\0", 6) + tiff;
}

// The content of Exif data that says only how the picture is turned.
inline std::string OrientationContent(int orientation, bool bigEndian) {
    return ExifContent({{kOrientationTag, kShort, 1, uint32_t(orientation)}}, bigEndian);
}

// An APP1 marker segment holding the content.
inline std::string App1(const std::string& content) {
    std::string segment = "\xFF\xE1";
    PutNumber(segment, uint32_t(content.size() + 2), 2, true);
    return segment + content;
}

// The JPEG with the segment put right after its start marker, where
// cameras write their Exif data.
inline std::string WithSegment(const std::string& jpeg, const std::string& segment) {
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The JPEG tagged with that Exif orientation.
inline std::string WithOrientation(const std::string& jpeg, int orientation, bool bigEndian = false) {
    return WithSegment(jpeg, App1(OrientationContent(orientation, bigEndian)));
}

// ---- pictures stored turned, as the Exif Orientation tag says

// Where the stored pixel (x, y) is seen in the upright picture, W x H,
// following the tag's definition: which side of the upright picture the
// stored top row and left column are.
struct Seen {
    int x, y;
};
inline Seen SeenAt(int orientation, int x, int y, int W, int H) {
    switch (orientation) {
    case 2: return {W - 1 - x, y};          // top row on top, left column on the right
    case 3: return {W - 1 - x, H - 1 - y};  // at the bottom, on the right
    case 4: return {x, H - 1 - y};          // at the bottom, on the left
    case 5: return {y, x};                  // top row on the left, left column on top
    case 6: return {W - 1 - y, x};          // on the right, on top
    case 7: return {W - 1 - y, H - 1 - x};  // on the right, at the bottom
    case 8: return {y, H - 1 - x};          // on the left, at the bottom
    default: return {x, y};
    }
}

// The upright picture as a camera stores it when it writes that orientation.
inline vcl::Raster StoredAs(const vcl::Raster& upright, int orientation) {
    const bool sideways = orientation >= 5;
    vcl::Raster stored(sideways ? upright.height : upright.width, sideways ? upright.width : upright.height);
    for (int y = 0; y < stored.height; ++y)
        for (int x = 0; x < stored.width; ++x) {
            const Seen s = SeenAt(orientation, x, y, upright.width, upright.height);
            stored.at(x, y) = upright.at(s.x, s.y);
        }
    return stored;
}

// True when two 0xRRGGBB pixels differ by at most tolerance per channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift <= 16; shift += 8) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

}  // namespace testpics
