// The WebP reader, through libwebp and its demuxer.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/Exif.h"
#include "vcl/PictureReaders.h"
#include "vcl/PictureRefusals.h"
#include "vcl/PictureRows.h"
#include "vcl/Resampler.h"

namespace vcl {

namespace {

constexpr const char* kFormat = "WebP";

[[noreturn]] void NotValid(std::string detail) { RaiseNotValid(kFormat, std::move(detail)); }

std::string StatusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "damaged bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends early";
        default: return "decoding failed";
    }
}

// The file's chunks and first frame, over its bytes, which must outlive it.
class Demuxed {
public:
    explicit Demuxed(const std::string& bytes) {
        const WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
        demux_.reset(WebPDemux(&data));
        if (!demux_) NotValid("damaged or cut short");
        CheckPictureSize(kFormat, Width(), Height());
        if (!WebPDemuxGetFrame(demux_.get(), 1, &frame_)) NotValid("no frame");
    }
    ~Demuxed() { WebPDemuxReleaseIterator(&frame_); }
    Demuxed(const Demuxed&) = delete;
    Demuxed& operator=(const Demuxed&) = delete;

    // The canvas, as stored.
    int Width() const { return int(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_WIDTH)); }
    int Height() const { return int(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_HEIGHT)); }
    Orientation TurnToUpright() const;
    ColourProfile Colours() const;
    // The first frame, where it lies on the canvas.
    const WebPIterator& Frame() const { return frame_; }
    bool FrameFillsCanvas() const {
        return frame_.x_offset == 0 && frame_.y_offset == 0 && frame_.width == Width() && frame_.height == Height();
    }

private:
    // The first chunk of that name's bytes; empty without one.
    std::string Chunk(const char* name) const;

    struct Deleter {
        void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
    };
    std::unique_ptr<WebPDemuxer, Deleter> demux_;
    WebPIterator frame_{};
};

std::string Demuxed::Chunk(const char* name) const {
    WebPChunkIterator chunk{};
    if (!WebPDemuxGetChunk(demux_.get(), name, 1, &chunk)) return "";
    std::string bytes(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return bytes;
}

// The EXIF chunk holds the TIFF structure, by some writers behind the
// signature of a JPEG's Exif segment.
Orientation Demuxed::TurnToUpright() const {
    const std::string exif = Chunk("EXIF");
    const auto* data = reinterpret_cast<const uint8_t*>(exif.data());
    if (exif.empty()) return {};
    return Orientation::FromExif(IsExifSegment(data, exif.size()) ? ExifOrientation(data, exif.size())
                                                                   : TiffOrientation(data, exif.size()));
}

ColourProfile Demuxed::Colours() const {
    std::string icc = Chunk("ICCP");
    if (icc.size() > MaxIccProfileBytes) icc.clear();
    return {std::move(icc), std::nullopt};
}

// Decodes a frame's bytes into `out` (width x height as asked), what is
// transparent over black: as premultiplied B, G, R, A bytes, which are a
// 0xAARRGGBB word in memory, the alpha then dropped. Scaled by the
// decoder when out is of another size than the frame.
void DecodeFrame(const WebPData& frame, Raster& out) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) NotValid("libwebp does not match its header");
    config.options.use_threads = 1;
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(frame.bytes, frame.size, &features);
    if (status != VP8_STATUS_OK) NotValid(StatusText(status));
    if (features.width != out.width || features.height != out.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width;
        config.options.scaled_height = out.height;
    }
    config.output.colorspace = MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(out.pixels.data());
    config.output.u.RGBA.stride = out.width * 4;
    config.output.u.RGBA.size = out.pixels.size() * 4;
    const VP8StatusCode decoded = WebPDecode(frame.bytes, frame.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK) NotValid(StatusText(decoded));
    for (uint32_t& pixel : out.pixels) pixel &= 0x00FFFFFF;
}

// The first frame on its canvas, black around it, at the canvas's size.
Raster DecodeCanvas(const Demuxed& file) {
    const WebPIterator& frame = file.Frame();
    Raster canvas(file.Width(), file.Height());
    if (file.FrameFillsCanvas()) {
        DecodeFrame(frame.fragment, canvas);
        return canvas;
    }
    Raster pixels(frame.width, frame.height);
    DecodeFrame(frame.fragment, pixels);
    const int right = std::min(canvas.width, frame.x_offset + frame.width);
    const int bottom = std::min(canvas.height, frame.y_offset + frame.height);
    for (int y = frame.y_offset; y < bottom; ++y)
        std::copy_n(&pixels.at(0, y - frame.y_offset), right - frame.x_offset, &canvas.at(frame.x_offset, y));
    return canvas;
}

}  // namespace

bool TWebPImage::Holds(std::string_view head) {
    return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP";
}

TEncodedImage::Header TWebPImage::ReadHeader(const std::string& bytes) const {
    const Demuxed file(bytes);
    const StoredSize size{file.Width(), file.Height(), file.TurnToUpright()};
    return {size.UprightWidth(), size.UprightHeight(), file.Colours()};
}

// A still picture shrunk is shrunk by the decoder as it decodes, so the
// picture is never held at its full size; one enlarged, or an animation's
// first frame, is decoded at its full size and resampled.
Raster TWebPImage::DecodePart(const std::string& bytes, int w, int h, const TRect& part) const {
    if (!PartInside(part, w, h)) return Raster();
    const Demuxed file(bytes);
    const Orientation orientation = file.TurnToUpright();
    const int storedW = orientation.transposed ? h : w, storedH = orientation.transposed ? w : h;
    Raster stored;
    if (file.FrameFillsCanvas() && storedW <= file.Width() && storedH <= file.Height()) {
        stored = Raster(storedW, storedH);
        DecodeFrame(file.Frame().fragment, stored);
    } else {
        stored = DecodeCanvas(file);
    }
    return PartOfStored(orientation, stored, w, h, part);
}

}  // namespace vcl
