// The GIF reader, through giflib.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/PictureReaders.h"
#include "vcl/PictureRefusals.h"
#include "vcl/Resampler.h"

namespace vcl {

namespace {

// Turns GIF bytes held in memory into a Raster, with giflib pulling them through a read callback.
// Building a FirstFrame opens the data, walks the records to the first image descriptor and
// settles size and palette, which is all that ReadHeader needs. Decode goes on from that same
// stream position, so it can run once per object, and DecodePart builds a new FirstFrame for its
// render. The frame is decoded whole before ResamplePart makes the part asked for. Errors from
// giflib leave through NotValid.
constexpr const char* kFormat = "GIF";

[[noreturn]] void NotValid(std::string detail) { RaiseNotValid(kFormat, std::move(detail)); }

// giflib gives null for a code it has no text for, and a std::string must not be built from null,
// so the number stands in.
std::string ErrorText(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "error " + std::to_string(code);
}

struct Source {
    const GifByteType* next;
    size_t left;
};

// A short count tells giflib that the data has ended: with 10 bytes left, a request for 13 gets 10
// and the next gets 0. A negative count is taken as 0.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    Source* source = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), source->left);
    std::memcpy(out, source->next, n);
    source->next += n;
    source->left -= n;
    return int(n);
}

// A file in memory read up to its first frame's descriptor: the logical
// screen, the frame's place and colours, and the transparent index that
// its graphic control extension gives.
class FirstFrame {
public:
    explicit FirstFrame(const std::string& bytes)
        : source_{reinterpret_cast<const GifByteType*>(bytes.data()), bytes.size()} {
        int error = 0;
        gif_.reset(DGifOpen(&source_, ReadFromMemory, &error));
        if (!gif_) NotValid(ErrorText(error));
        ReadUpToFrame();
        const GifImageDesc& frame = gif_->Image;
        // The picture grows to hold a frame that reaches past the logical screen, so that Decode's
        // writes stay inside it: a screen 100 wide with a frame 90 wide at 20 gives 110.
        width_ = std::max<int64_t>(gif_->SWidth, int64_t(frame.Left) + frame.Width);
        height_ = std::max<int64_t>(gif_->SHeight, int64_t(frame.Top) + frame.Height);
        CheckPictureSize(kFormat, width_, height_);
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif_->SColorMap;
        if (!colours || frame.Width <= 0 || frame.Height <= 0) NotValid("the first frame has no colours or no pixels");
        // Pixels are bytes, so 256 entries cover every index; one beyond a short colour map finds
        // 0, which is black.
        palette_.assign(256, 0);
        for (int i = 0; i < colours->ColorCount && i < 256; ++i) {
            const GifColorType& c = colours->Colors[i];
            palette_[size_t(i)] = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        }
        // Without a transparent index transparent_ is negative and the palette stays as read.
        if (transparent_ >= 0) palette_[size_t(transparent_)] = 0;
    }
    int Width() const { return int(width_); }
    int Height() const { return int(height_); }
    // The picture: the frame's pixels on black.
    Raster Decode();

private:
    void ReadUpToFrame();
    void Check(int result) const {
        if (result != GIF_OK) NotValid(ErrorText(gif_->Error));
    }

    // An error at closing is dropped, since this runs from a destructor.
    struct Closer {
        void operator()(GifFileType* gif) const {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    };

    // giflib holds this member's address, so a FirstFrame must stay where it was built. Being
    // declared before gif_, it is still there when gif_ closes. It points into the caller's bytes,
    // which must outlive it.
    Source source_;
    std::unique_ptr<GifFileType, Closer> gif_;
    int64_t width_ = 0, height_ = 0;
    int transparent_ = NO_TRANSPARENT_COLOR;
    std::vector<uint32_t> palette_;
};

void FirstFrame::ReadUpToFrame() {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        Check(DGifGetRecordType(gif_.get(), &type));
        if (type == IMAGE_DESC_RECORD_TYPE) {
            Check(DGifGetImageDesc(gif_.get()));
            return;
        }
        if (type != EXTENSION_RECORD_TYPE) NotValid("no frame");
        int code = 0;
        GifByteType* block = nullptr;
        Check(DGifGetExtension(gif_.get(), &code, &block));
        // The block's first byte is its length and its data follows; a control block needs four
        // bytes. If several come before the frame, the last one read decides.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent_ = control.TransparentColor;
        }
        while (block) Check(DGifGetExtensionNext(gif_.get(), &block));
    }
}

Raster FirstFrame::Decode() {
    const GifImageDesc frame = gif_->Image;
    Raster picture(Width(), Height());
    std::vector<GifPixelType> line(size_t(frame.Width));
    // An interlaced frame's rows come in four passes.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
        // Rows arrive in pass order and go to their final place: for an interlaced height of 10,
        // rows 0 and 8, then 4, then 2 and 6, then the odd ones. A pass that starts beyond the
        // height reads nothing.
        for (int row = start; row < frame.Height; row += step) {
            Check(DGifGetLine(gif_.get(), line.data(), frame.Width));
            uint32_t* out = &picture.at(frame.Left, frame.Top + row);
            for (int x = 0; x < frame.Width; ++x) out[x] = palette_[line[size_t(x)]];
        }
    }
    return picture;
}

}  // namespace

bool TGIFImage::Holds(std::string_view head) { return head.starts_with("GIF87a") || head.starts_with("GIF89a"); }

TEncodedImage::Header TGIFImage::ReadHeader(const std::string& bytes) const {
    const FirstFrame file(bytes);
    // The empty profile means that the colours are taken as sRGB.
    return {file.Width(), file.Height(), {}};
}

Raster TGIFImage::DecodePart(const std::string& bytes, int w, int h, const TRect& part) const {
    if (!PartInside(part, w, h)) return Raster();
    FirstFrame file(bytes);
    return ResamplePart(file.Decode(), w, h, part);
}

}  // namespace vcl
