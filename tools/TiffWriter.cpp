/*
 * Builds a whole TIFF in a string by letting libtiff write to memory. Both TiffFile overloads
 * check the alpha plane, spread the picture into Pixels, whatever its depth, and hand that to
 * Written. Written opens libtiff on a MemoryFile and calls WritePage once or twice; WritePage sets
 * the tags, then asks Samples for the bytes of one tile or strip at a time. Tags must come before
 * pixel data, and the file must be closed before its bytes are taken, since closing writes what is
 * pending. libtiff's messages gather in the MemoryFile and become an exception at the end.
 */
#include "tools/TiffWriter.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

namespace testpictures {

namespace {

// The picture as samples of one depth, each 0 to Top(): red, green, blue
// and alpha of each pixel.
struct Pixels {
    int width, height, depth;
    std::vector<std::array<uint32_t, 4>> rgba;
    // 255 for a depth of 8, 65535 for 16.
    uint32_t Top() const { return (1u << depth) - 1; }
    const std::array<uint32_t, 4>& At(int x, int y) const { return rgba[size_t(y) * size_t(width) + size_t(x)]; }
};

template <class Alpha>
void CheckAlpha(const std::vector<Alpha>& alpha, size_t pixels, TiffColours colours) {
    // The first test is an exclusive or: it refuses Rgba without alpha as well as alpha with
    // another layout. The size test matters because PixelsOf reads alpha[i] for each pixel
    // unchecked.
    if ((colours == TiffColours::Rgba) != !alpha.empty() || (!alpha.empty() && alpha.size() != pixels))
        throw std::invalid_argument("an alpha plane of the picture's size for RGBA alone");
}

Pixels PixelsOf(const vcl::Raster& picture, const std::vector<uint8_t>& alpha) {
    Pixels pixels{picture.width, picture.height, 8, {}};
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t p = picture.pixels[i];
        pixels.rgba.push_back({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, alpha.empty() ? 255u : alpha[i]});
    }
    return pixels;
}

Pixels PixelsOf(const DeepPicture& picture, const std::vector<uint16_t>& alpha) {
    Pixels pixels{picture.width, picture.height, 16, {}};
    for (size_t i = 0; i < size_t(picture.width) * size_t(picture.height); ++i) {
        const uint16_t* s = &picture.samples[i * 3];
        pixels.rgba.push_back({s[0], s[1], s[2], alpha.empty() ? 65535u : alpha[i]});
    }
    return pixels;
}

// Takes a copy, so the first page's pixels stay as they are. The loop stops before index 3, which
// leaves alpha unchanged.
Pixels Inverted(Pixels pixels) {
    for (auto& p : pixels.rgba)
        for (int c = 0; c < 3; ++c) p[size_t(c)] = pixels.Top() - p[size_t(c)];
    return pixels;
}

// The palette of a picture: its colours in the order first met.
std::map<uint32_t, uint32_t> PaletteOf(const Pixels& pixels, std::vector<std::array<uint32_t, 4>>& colours) {
    // Maps a colour packed as 0xRRGGBB to its place in `colours`. The packing needs 8-bit samples;
    // wider ones would overlap, so Samples checks the depth before calling.
    std::map<uint32_t, uint32_t> index;
    for (const auto& p : pixels.rgba) {
        const uint32_t word = p[0] << 16 | p[1] << 8 | p[2];
        if (index.contains(word)) continue;
        // Tested only for a colour not met before: the 256th still goes in and the 257th throws.
        if (colours.size() == 256) throw std::invalid_argument("more than 256 colours for a TIFF palette");
        index[word] = uint32_t(colours.size());
        colours.push_back(p);
    }
    return index;
}

// The plain conversion to inks that R = (1 - C)(1 - K) undoes.
std::array<uint32_t, 4> Inks(const std::array<uint32_t, 4>& p, uint32_t top) {
    const uint32_t k = top - std::max({p[0], p[1], p[2]});
    // Pure black would divide by zero below, so it becomes black ink alone.
    if (k == top) return {0, 0, 0, top};
    std::array<uint32_t, 4> inks{0, 0, 0, k};
    // Half the divisor is added to round to the nearest step. With top 255, (200, 100, 50) gives k
    // = 55 and a divisor of 200: C = 0, M = (100 * 255 + 100) / 200 = 128, Y = (150 * 255 + 100) /
    // 200 = 191.
    for (size_t c = 0; c < 3; ++c) inks[c] = uint32_t((uint64_t(top - p[c] - k) * top + (top - k) / 2) / (top - k));
    return inks;
}

int ChannelsOf(TiffColours colours) {
    switch (colours) {
        case TiffColours::Grey: case TiffColours::Palette: return 1;
        case TiffColours::Rgb: return 3;
        default: return 4;
    }
}

// The samples of one page as the file stores them, row after row.
class Samples {
public:
    // Checks that the layout can hold the picture before any of its tags or pixels are written.
    // For a palette it also builds the colour list and the lookup that Put relies on.
    Samples(const Pixels& pixels, TiffColours colours) : pixels_(pixels), colours_(colours) {
        if (colours == TiffColours::Palette) {
            if (pixels.depth != 8) throw std::invalid_argument("TIFF palettes of 8-bit pictures");
            index_ = PaletteOf(pixels, palette_);
        }
        if (colours == TiffColours::Grey)
            for (const auto& p : pixels.rgba)
                if (p[0] != p[1] || p[1] != p[2])
                    throw std::invalid_argument("a grey TIFF of a picture that is not grey");
    }
    int Channels() const { return ChannelsOf(colours_); }
    size_t PixelBytes() const { return size_t(Channels()) * size_t(pixels_.depth / 8); }
    const std::vector<std::array<uint32_t, 4>>& Palette() const { return palette_; }

    // Pixel (x, y), or the nearest one inside the picture, at `to`.
    void Put(int x, int y, uint8_t* to) const {
        // Clamps only at the right and bottom edges; x and y must not be negative.
        const auto& p = pixels_.At(std::min(x, pixels_.width - 1), std::min(y, pixels_.height - 1));
        std::array<uint32_t, 4> samples = p;
        // Cannot miss: the constructor entered the colour of every pixel in the index.
        if (colours_ == TiffColours::Palette) samples[0] = index_.at(p[0] << 16 | p[1] << 8 | p[2]);
        if (colours_ == TiffColours::Cmyk) samples = Inks(p, pixels_.Top());
        // Copies only as many samples as the layout has: grey takes the red one, equal to the
        // other two, and RGB leaves alpha out.
        for (int c = 0; c < Channels(); ++c) {
            if (pixels_.depth == 8) {
                to[c] = uint8_t(samples[size_t(c)]);
            } else {
                const uint16_t sample = uint16_t(samples[size_t(c)]);
                // Stored in the machine's own byte order, as libtiff expects; it swaps the bytes
                // itself when the file's order differs.
                std::memcpy(to + 2 * c, &sample, 2);
            }
        }
    }
    // The part w x h at (left, top), padded from the edge where it goes beyond.
    std::vector<uint8_t> Block(int left, int top, int w, int h) const {
        // The block always has its full w x h size, which tiles need. In a picture 20 wide with
        // tiles of 16, the second tile holds columns 16 to 19 and then repeats column 19 twelve
        // times.
        std::vector<uint8_t> block(size_t(w) * size_t(h) * PixelBytes());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Put(left + x, top + y, &block[(size_t(y) * size_t(w) + size_t(x)) * PixelBytes()]);
        return block;
    }

private:
    // A reference, not a copy: the Pixels must outlive this object.
    const Pixels& pixels_;
    TiffColours colours_;
    std::vector<std::array<uint32_t, 4>> palette_;
    std::map<uint32_t, uint32_t> index_;
};

// A file in memory that libtiff reads, writes and seeks in.
struct MemoryFile {
    std::string bytes;
    uint64_t at = 0;
    std::string errors;

    static MemoryFile& Of(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }
    static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
        MemoryFile& file = Of(handle);
        // At or past the end nothing is read; testing that first keeps the unsigned difference
        // from wrapping.
        const size_t n = file.at >= file.bytes.size() ? 0 : std::min(size_t(size), size_t(file.bytes.size() - file.at));
        std::memcpy(buffer, file.bytes.data() + file.at, n);
        file.at += n;
        return tmsize_t(n);
    }
    static tmsize_t Write(thandle_t handle, void* buffer, tmsize_t size) {
        MemoryFile& file = Of(handle);
        // Grows the file only when the write passes its end. libtiff also seeks back to fill in
        // offsets, and such writes replace bytes in place. With 8 bytes and `at` = 4, writing 8
        // replaces 4 and grows the file to 12.
        if (file.at + uint64_t(size) > file.bytes.size()) file.bytes.resize(size_t(file.at) + size_t(size));
        std::memcpy(file.bytes.data() + file.at, buffer, size_t(size));
        file.at += uint64_t(size);
        return size;
    }
    static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
        MemoryFile& file = Of(handle);
        const uint64_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? file.bytes.size() : 0;
        return file.at = base + offset;
    }
    // Nothing to release here: the bytes must remain for Written to return after TIFFClose.
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t handle) { return Of(handle).bytes.size(); }
    // Zero says that the file cannot be mapped, so libtiff uses Read and Seek.
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
    static int Error(TIFF*, void* handle, const char* module, const char* format, va_list arguments) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        Of(handle).errors += std::string(module ? module : "libtiff") + ": " + text + "\n";
        // Non-zero marks the message as handled, so libtiff does not pass it on to its global
        // handler.
        return 1;
    }
};

uint16_t CompressionOf(TiffCompression compression) {
    switch (compression) {
        case TiffCompression::Lzw: return COMPRESSION_LZW;
        case TiffCompression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
        case TiffCompression::Jpeg: return COMPRESSION_JPEG;
        default: return COMPRESSION_NONE;
    }
}

uint16_t PhotometricOf(TiffColours colours) {
    switch (colours) {
        case TiffColours::Grey: return PHOTOMETRIC_MINISBLACK;
        case TiffColours::Palette: return PHOTOMETRIC_PALETTE;
        case TiffColours::Cmyk: return PHOTOMETRIC_SEPARATED;
        default: return PHOTOMETRIC_RGB;
    }
}

void SetColourFields(TIFF* tiff, const Samples& samples, const TiffOptions& options) {
    const bool jpeg = options.compression == TiffCompression::Jpeg;
    // The compression comes first because the JPEG tags below belong to its codec and are unknown
    // to libtiff until it is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, CompressionOf(options.compression));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 jpeg && options.colours == TiffColours::Rgb ? PHOTOMETRIC_YCBCR : PhotometricOf(options.colours));
    if (jpeg) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        // Lets Samples hand over plain RGB while libtiff converts it to the YCbCr named above.
        // Without it the RGB values would be taken for YCbCr ones.
        if (options.colours == TiffColours::Rgb) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (options.colours == TiffColours::Rgba) {
        // Unassociated: the colours are not multiplied by alpha.
        const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
    }
    if (options.colours == TiffColours::Cmyk) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (options.colours == TiffColours::Palette) {
        std::array<std::array<uint16_t, 256>, 3> map{};
        // TIFF colour maps have 16-bit entries; 257 stretches 0..255 exactly over 0..65535 (255 *
        // 257 = 65535). Entries beyond the palette stay zero, as libtiff reads 256 from each array
        // at 8 bits.
        for (size_t i = 0; i < samples.Palette().size(); ++i)
            for (size_t c = 0; c < 3; ++c) map[c][i] = uint16_t(samples.Palette()[i][c] * 257);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
}

void WritePage(TIFF* tiff, const Pixels& pixels, const TiffOptions& options, int page, int pages) {
    // Made afresh for each page, so an inverted second page gets a palette of its own.
    const Samples samples(pixels, options.colours);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(pixels.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(pixels.depth));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples.Channels()));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Must follow the bits and samples per pixel: libtiff sizes the colour map by the first and
    // checks the extra samples against the second.
    SetColourFields(tiff, samples, options);
    // Only the tag is written; the pixels are not turned to match.
    if (options.orientation) TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(options.orientation));
    if (!options.iccProfile.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(options.iccProfile.size()), options.iccProfile.data());
    if (pages > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Pages count from 0, followed by the total.
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
    }
    if (options.tileSize) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(options.tileSize));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(options.tileSize));
        for (int y = 0; y < pixels.height; y += options.tileSize)
            for (int x = 0; x < pixels.width; x += options.tileSize) {
                // A fresh buffer for each tile, since libtiff may swap bytes in place in what it
                // is given.
                std::vector<uint8_t> tile = samples.Block(x, y, options.tileSize, options.tileSize);
                TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, uint32_t(x), uint32_t(y), 0, 0), tile.data(),
                                     tmsize_t(tile.size()));
            }
    } else {
        // The default depends on the width, sample layout and compression, so it is asked for
        // after those tags are set.
        const int rows = options.rowsPerStrip ? options.rowsPerStrip : int(TIFFDefaultStripSize(tiff, 0));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
        for (int y = 0; y < pixels.height; y += rows) {
            // Unlike a tile, the last strip is cut to the rows left: 20 rows in strips of 16 give
            // 16 and 4.
            std::vector<uint8_t> strip = samples.Block(0, y, pixels.width, std::min(rows, pixels.height - y));
            TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, uint32_t(y), 0), strip.data(), tmsize_t(strip.size()));
        }
    }
}

std::string Written(const Pixels& pixels, const TiffOptions& options) {
    if (options.compression == TiffCompression::Jpeg &&
        (pixels.depth != 8 || options.colours == TiffColours::Rgba || options.colours == TiffColours::Palette))
        throw std::invalid_argument("JPEG in TIFF takes 8-bit grey, RGB and CMYK");
    MemoryFile file;
    TIFFOpenOptions* open = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(open, MemoryFile::Error, &file);
    // In libtiff's modes "b" after the "w" means big-endian, not binary; "l" is little-endian.
    TIFF* tiff = TIFFClientOpenExt("memory", options.bigEndian ? "wb" : "wl", &file, MemoryFile::Read,
                                   MemoryFile::Write, MemoryFile::Seek, MemoryFile::Close, MemoryFile::Size,
                                   MemoryFile::Map, MemoryFile::Unmap, open);
    TIFFOpenOptionsFree(open);
    if (!tiff) throw std::runtime_error("libtiff: " + file.errors);
    const int pages = options.secondPage ? 2 : 1;
    try {
        WritePage(tiff, pixels, options, 0, pages);
        if (options.secondPage) {
            // Ends the first page and starts an empty directory, so WritePage sets all the tags
            // again.
            TIFFWriteDirectory(tiff);
            WritePage(tiff, Inverted(pixels), options, 1, pages);
        }
    } catch (...) {
        // Samples may refuse the picture while the TIFF is open; it is closed here while `file`
        // still exists.
        TIFFClose(tiff);
        throw;
    }
    TIFFClose(tiff);
    // The results of the write calls are not looked at one by one; their errors show up here,
    // along with those from closing.
    if (!file.errors.empty()) throw std::runtime_error(file.errors);
    return file.bytes;
}

}  // namespace

std::string TiffFile(const vcl::Raster& picture, const std::vector<uint8_t>& alpha, const TiffOptions& options) {
    CheckAlpha(alpha, picture.pixels.size(), options.colours);
    return Written(PixelsOf(picture, alpha), options);
}

std::string TiffFile(const DeepPicture& picture, const std::vector<uint16_t>& alpha, const TiffOptions& options) {
    // Three samples make a pixel, while alpha has one.
    CheckAlpha(alpha, picture.samples.size() / 3, options.colours);
    return Written(PixelsOf(picture, alpha), options);
}

}  // namespace testpictures
