#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <png.h>

#include "rtl/SysUtils.h"
#include "vcl/Exif.h"
#include "vcl/Graphics.h"
#include "vcl/PictureRows.h"
#include "vcl/PngCodec.h"

namespace vcl {

namespace {

// How many chunks libpng keeps for us at the most: it keeps only eXIf and
// cICP chunks, of which the first of each is read.
constexpr png_uint_32 kChunkCacheMax = 8;
constexpr png_byte kExif[] = "eXIf";
constexpr png_byte kCicp[] = "cICP";
// The chunks that libpng reads itself: the colour profile and the mark of
// sRGB.
constexpr png_byte kColourChunks[] = "iCCP\0sRGB";

[[noreturn]] void RaisePng(const char* message, std::string detail) {
    rtl::EInvalidGraphic error(message);
    error.SetDetail(std::move(detail));
    throw error;
}

void CheckLimits(int64_t width, int64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > MaxPictureSide || height > MaxPictureSide)
        RaisePng(rtl::PngImageIsTooLarge, size + ", a side over " + std::to_string(MaxPictureSide));
    if (width * height > MaxPicturePixels)
        RaisePng(rtl::PngImageIsTooLarge,
                 size + ", more than " + std::to_string(MaxPicturePixels / 1000000) + " megapixels");
}

uint32_t BigEndian32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// The size that the header chunk claims where a PNG file has it, right
// after the signature, checked before libpng reads it: libpng's own limit
// on the sides would refuse the file as damaged rather than too large.
void CheckClaimedSize(std::string_view bytes) {
    constexpr size_t kWidthAt = 16, kHeightAt = 20;
    if (bytes.size() < kHeightAt + 4 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return;  // libpng says what is wrong
    CheckLimits(BigEndian32(bytes, kWidthAt), BigEndian32(bytes, kHeightAt));
}

// libpng's fatal errors jump back to the call that set `jump`; the caller
// then raises outside libpng's frames. Warnings are dropped.
struct ErrorTrap {
    std::jmp_buf jump;
    char text[160] = {};
};

void JumpOnError(png_structp png, png_const_charp message) {
    ErrorTrap* trap = static_cast<ErrorTrap*>(png_get_error_ptr(png));
    std::snprintf(trap->text, sizeof trap->text, "%s", message);
    std::longjmp(trap->jump, 1);
}

void Silent(png_structp, png_const_charp) {}

[[noreturn]] void RaiseTrapped(const ErrorTrap& trap) { RaisePng(rtl::PngImageIsNotValid, trap.text); }

// The file, in memory, as libpng reads it.
struct Source {
    const png_byte* next;
    size_t left;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    Source* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->left) png_error(png, "the file ends early");
    std::memcpy(out, source->next, count);
    source->next += count;
    source->left -= count;
}

// The first chunk of that name that libpng kept; none without one.
const png_unknown_chunk* KeptChunk(png_structp png, png_infop info, const png_byte* name) {
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < count; ++i)
        if (std::memcmp(chunks[i].name, name, 4) == 0) return &chunks[i];
    return nullptr;
}

// The orientation of the first eXIf chunk; upright without one.
Orientation ExifOrientationOf(png_structp png, png_infop info) {
    const png_unknown_chunk* exif = KeptChunk(png, info, kExif);
    return exif ? Orientation::FromExif(TiffOrientation(exif->data, exif->size)) : Orientation{};
}

// The colours the chunks say, the first that a picture has of: cICP, iCCP,
// sRGB (none: sRGB).
ColourProfile ColoursOf(png_structp png, png_infop info) {
    const png_unknown_chunk* cicp = KeptChunk(png, info, kCicp);
    if (cicp && cicp->size == 4) return {"", CodedColour{cicp->data[0], cicp->data[1]}};
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) == PNG_INFO_iCCP)
        return {std::string(reinterpret_cast<const char*>(profile), length), std::nullopt};
    return {};
}

// One read structure over bytes, destroyed with the object whatever
// happens.
struct Decoder {
    ErrorTrap trap;
    Source source;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit Decoder(const std::string& bytes)
        : source{reinterpret_cast<const png_byte*>(bytes.data()), bytes.size()} {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &trap, JumpOnError, Silent);
        if (png) info = png_create_info_struct(png);
        if (!info) {
            png_destroy_read_struct(&png, nullptr, nullptr);
            throw std::bad_alloc();
        }
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { png_destroy_read_struct(&png, &info, nullptr); }

    // Reads the chunks up to the image data. Only after setjmp on
    // trap.jump. Every chunk's data that libpng would keep is bounded: the
    // ancillary chunks but eXIf are passed over unread, and an eXIf is kept
    // as an unknown chunk, whose size libpng checks against its limit
    // before allocating it (its own eXIf reader allocates what the chunk
    // claims, under a limit that it only warns about).
    PngHeader Start() {
        CheckClaimedSize(std::string_view(reinterpret_cast<const char*>(source.next), source.left));
        png_set_read_fn(png, &source, ReadFromMemory);
        png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
        png_set_chunk_cache_max(png, kChunkCacheMax);
        png_set_chunk_malloc_max(png, MaxPngChunkBytes);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kExif, 1);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kColourChunks, 2);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        CheckLimits(width, height);
        return {{int(width), int(height), ExifOrientationOf(png, info)}, ColoursOf(png, info)};
    }

    // From here on every row comes out as R, G, B, A, a byte each. Returns
    // the number of passes that the rows come in.
    int StartRows(int width) {
        png_set_expand(png);  // palette and tRNS to RGBA, grey of 1 to 4 bits to 8
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");
        return passes;
    }
};

// A row of RGBA bytes to 0x00RRGGBB words in place, composited over black.
void RgbaToPixels(uint32_t* row, int width) {
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(row);
    for (int x = 0; x < width; ++x, rgba += 4) {
        uint32_t r = rgba[0], g = rgba[1], b = rgba[2];
        const uint32_t a = rgba[3];
        if (a != 0xFF) r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
        row[x] = r << 16 | g << 8 | b;
    }
}

png_bytep Bytes(uint32_t* row) { return reinterpret_cast<png_bytep>(row); }

// Rows in turn, top down: those above the sink's first decoded into
// `scratch` and dropped, the rest until the sink is complete. Like
// ReadPasses, it holds nothing with a destructor: libpng's errors jump out
// of it, back to DecodeRows.
template <class Sink>
void ReadRows(png_structp png, int width, int height, uint32_t* scratch, Sink& sink) {
    const int first = std::clamp(sink.FirstRow(), 0, height);
    for (int y = 0; y < first; ++y) png_read_row(png, Bytes(scratch), nullptr);
    sink.Skip(first);
    for (int y = first; y < height && !sink.Complete(); ++y) {
        uint32_t* row = sink.Row(y);
        png_read_row(png, Bytes(row), nullptr);
        RgbaToPixels(row, width);
        sink.Done(y);
    }
}

// Each pass of an interlaced picture fills in some pixels of every row, so
// the rows that the sink needs, `band` from its first, are held until the
// last pass; the others go to `scratch`.
template <class Sink>
void ReadPasses(png_structp png, int passes, int height, uint32_t* scratch, Raster& band, Sink& sink) {
    const int first = std::clamp(sink.FirstRow(), 0, height);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            const bool kept = y >= first && y - first < band.height;
            png_read_row(png, Bytes(kept ? &band.at(0, y - first) : scratch), nullptr);
        }
    sink.Skip(first);
    for (int y = first; y - first < band.height && !sink.Complete(); ++y) {
        uint32_t* row = sink.Row(y);
        std::copy_n(&band.at(0, y - first), band.width, row);
        RgbaToPixels(row, band.width);
        sink.Done(y);
    }
}

// Decodes row by row into a sink (vcl/PictureRows.h).
template <class Sink>
void DecodeRows(const std::string& bytes, Sink& sink) {
    // Everything with a destructor lives outside the jump's reach.
    std::vector<uint32_t> scratch;
    Raster band;
    Decoder decoder(bytes);
    if (setjmp(decoder.trap.jump)) RaiseTrapped(decoder.trap);
    const PngHeader header = decoder.Start();
    const int passes = decoder.StartRows(header.width);
    sink.Start(header.width, header.height, header.orientation);
    scratch.resize(size_t(header.width));
    if (passes == 1) {
        ReadRows(decoder.png, header.width, header.height, scratch.data(), sink);
        return;
    }
    const int first = std::clamp(sink.FirstRow(), 0, header.height);
    band = Raster(header.width, std::clamp(sink.EndRow(), first, header.height) - first);
    ReadPasses(decoder.png, passes, header.height, scratch.data(), band, sink);
}

}  // namespace

PngHeader ReadPngHeader(const std::string& bytes) {
    Decoder decoder(bytes);
    if (setjmp(decoder.trap.jump)) RaiseTrapped(decoder.trap);
    return decoder.Start();
}

Raster DecodePng(const std::string& bytes) {
    WholePicture sink;
    DecodeRows(bytes, sink);
    return sink.picture.Take();
}

Raster DecodePngPart(const std::string& bytes, int w, int h, const TRect& part) {
    if (!PartInside(part, w, h)) return Raster();
    const PngHeader header = ReadPngHeader(bytes);
    return PartFromRows(header.orientation, header.width, header.height, w, h, part,
                        [&](auto& sink) { DecodeRows(bytes, sink); });
}

// ----------------------------------------------------------------- TPNGImage

bool TPNGImage::Holds(std::string_view head) { return head.starts_with("\x89PNG\r\n\x1A\n"); }

TEncodedImage::Header TPNGImage::ReadHeader(const std::string& bytes) const {
    PngHeader header = ReadPngHeader(bytes);
    return {header.UprightWidth(), header.UprightHeight(), std::move(header.colours)};
}

Raster TPNGImage::DecodePart(const std::string& bytes, int w, int h, const TRect& part) const {
    return DecodePngPart(bytes, w, h, part);
}

}  // namespace vcl
