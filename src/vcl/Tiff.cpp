// The TIFF reader, through libtiff.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/PictureReaders.h"
#include "vcl/PictureRefusals.h"
#include "vcl/PictureRows.h"

namespace vcl {

namespace {

constexpr const char* kFormat = "TIFF";
// libtiff allocates no single buffer beyond this (a strip's data, say).
constexpr tmsize_t kMaxAllocation = tmsize_t(512) << 20;
// Rows are decoded a band at a time, a strip or a row of tiles, unless that
// takes more than this.
constexpr int64_t kMaxBandBytes = int64_t(64) << 20;

[[noreturn]] void NotValid(std::string detail) { RaiseNotValid(kFormat, std::move(detail)); }

// The file in memory, as libtiff reads it, and the first error libtiff
// reported about it; its warnings are dropped.
struct Source {
    const std::string& bytes;
    toff_t at = 0;
    std::string error;
};

tmsize_t ReadFromMemory(thandle_t handle, void* out, tmsize_t count) {
    Source& source = *static_cast<Source*>(handle);
    const toff_t left = source.at < source.bytes.size() ? source.bytes.size() - source.at : 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(std::max<tmsize_t>(count, 0)), left));
    if (n == 0) return 0;  // a seek may have gone past the end
    std::memcpy(out, source.bytes.data() + source.at, size_t(n));
    source.at += toff_t(n);
    return n;
}

tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekInMemory(thandle_t handle, toff_t offset, int whence) {
    Source& source = *static_cast<Source*>(handle);
    const toff_t base = whence == SEEK_CUR ? source.at : whence == SEEK_END ? source.bytes.size() : 0;
    source.at = base + offset;
    return source.at;
}

int NoClose(thandle_t) { return 0; }
toff_t SizeInMemory(thandle_t handle) { return static_cast<Source*>(handle)->bytes.size(); }

int MapMemory(thandle_t handle, void** base, toff_t* size) {
    const Source& source = *static_cast<Source*>(handle);
    *base = const_cast<char*>(source.bytes.data());
    *size = source.bytes.size();
    return 1;
}

void NoUnmap(thandle_t, void*, toff_t) {}

int KeepFirstError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    Source& source = *static_cast<Source*>(user);
    if (source.error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        source.error = module ? std::string(module) + ": " + text : text;
    }
    return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The first page of a file in memory, which must outlive it.
class FirstPage {
public:
    explicit FirstPage(const std::string& bytes) : source_{bytes, 0, {}} {
        const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                                   TIFFOpenOptionsFree);
        if (!options) throw std::bad_alloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, &source_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
        tiff_.reset(TIFFClientOpenExt("picture", "r", &source_, ReadFromMemory, NoWrite, SeekInMemory, NoClose,
                                      SizeInMemory, MapMemory, NoUnmap, options.get()));
        if (!tiff_) Fail("it cannot be opened");
        uint32_t width = 0, height = 0;
        if (!TIFFGetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height))
            Fail("no size");
        CheckPictureSize(kFormat, width, height);
        width_ = int(width);
        height_ = int(height);
        char refusal[1024] = {};
        if (!TIFFRGBAImageOK(tiff_.get(), refusal)) NotValid(refusal);
        uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ORIENTATION, &orientation);
        orientation_ = orientation;
    }

    StoredSize Size() const { return {width_, height_, Orientation::FromExif(orientation_)}; }
    ColourProfile Colours() const;
    // The stored picture's rows from `first` on, top down, each given to
    // put(y, row) until it returns false; what is transparent over black.
    template <class Put>
    void DecodeRows(int first, Put put);

private:
    [[noreturn]] void Fail(const std::string& what) const { NotValid(source_.error.empty() ? what : source_.error); }
    int BandRows() const;

    struct Closer {
        void operator()(TIFF* tiff) const { TIFFClose(tiff); }
    };
    Source source_;
    std::unique_ptr<TIFF, Closer> tiff_;
    int width_ = 0, height_ = 0;
    int orientation_ = ORIENTATION_TOPLEFT;
};

ColourProfile FirstPage::Colours() const {
    uint32_t size = 0;
    void* data = nullptr;
    if (!TIFFGetField(tiff_.get(), TIFFTAG_ICCPROFILE, &size, &data) || !data || size > MaxIccProfileBytes) return {};
    return {std::string(static_cast<const char*>(data), size), std::nullopt};
}

// A strip's rows, or a row of tiles, are decoded together: a band of
// fewer would decode them again for each band.
int FirstPage::BandRows() const {
    uint32_t rows = 0;
    if (TIFFIsTiled(tiff_.get()))
        TIFFGetField(tiff_.get(), TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ROWSPERSTRIP, &rows);
    const int64_t most = std::max<int64_t>(1, kMaxBandBytes / (int64_t(width_) * 4));
    return int(std::clamp<int64_t>(rows, 1, std::min<int64_t>(most, height_)));
}

// libtiff puts its rows in the order asked for: asked for the file's own
// orientation, it gives them as stored, which the caller turns upright.
template <class Put>
void FirstPage::DecodeRows(int first, Put put) {
    TIFFRGBAImage image{};
    char refusal[1024] = {};
    if (!TIFFRGBAImageBegin(&image, tiff_.get(), 0, refusal)) NotValid(refusal);
    const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> ending(&image, TIFFRGBAImageEnd);
    image.req_orientation = uint16_t(orientation_);
    const int band = BandRows();
    std::vector<uint32_t> rows(size_t(width_) * size_t(band));
    for (int top = std::max(first, 0) / band * band; top < height_; top += band) {
        const int count = std::min(band, height_ - top);
        image.row_offset = top;
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, rows.data(), uint32_t(width_), uint32_t(count))) Fail("its pixels cannot be read");
        for (int y = std::max(first - top, 0); y < count; ++y) {
            // A B G R from the top byte down, colours multiplied by alpha.
            uint32_t* row = &rows[size_t(y) * size_t(width_)];
            for (int x = 0; x < width_; ++x) {
                const uint32_t abgr = row[x];
                row[x] = (abgr & 0xFF) << 16 | (abgr & 0xFF00) | (abgr >> 16 & 0xFF);
            }
            if (!put(top + y, row)) return;
        }
    }
}

}  // namespace

bool TTIFFImage::Holds(std::string_view head) {
    return head.starts_with(std::string_view("II*\0", 4)) || head.starts_with(std::string_view("MM\0*", 4)) ||
           head.starts_with(std::string_view("II+\0", 4)) || head.starts_with(std::string_view("MM\0+", 4));
}

TEncodedImage::Header TTIFFImage::ReadHeader(const std::string& bytes) const {
    const FirstPage page(bytes);
    const StoredSize size = page.Size();
    return {size.UprightWidth(), size.UprightHeight(), page.Colours()};
}

Raster TTIFFImage::DecodePart(const std::string& bytes, int w, int h, const TRect& part) const {
    if (!PartInside(part, w, h)) return Raster();
    FirstPage page(bytes);
    const StoredSize size = page.Size();
    return PartFromRows(size.orientation, size.width, size.height, w, h, part, [&](auto& sink) {
        sink.Start(size.width, size.height, size.orientation);
        const int first = std::clamp(sink.FirstRow(), 0, size.height);
        sink.Skip(first);
        page.DecodeRows(first, [&](int y, const uint32_t* row) {
            std::copy_n(row, size.width, sink.Row(y));
            sink.Done(y);
            return !sink.Complete();
        });
    });
}

}  // namespace vcl
