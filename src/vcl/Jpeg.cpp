#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "rtl/SysUtils.h"
#include "vcl/Exif.h"
#include "vcl/Graphics.h"
#include "vcl/JpegCodec.h"
#include "vcl/Orientation.h"
#include "vcl/Resampler.h"
#include "vcl/System.h"

namespace vcl {

namespace {

// Beside the coefficients of a multi-scan file, which the header check keeps
// within MaxJpegCoefficientBytes, the decoder needs row buffers: under 2 MB
// for the widest picture.
constexpr long kDecoderMemoryLimit = long(MaxJpegCoefficientBytes + (16L << 20));

// libjpeg's pixel layout that matches one 0x00RRGGBB word in memory.
constexpr J_COLOR_SPACE kWordLayout = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

[[noreturn]] void RaiseJpeg(int code, std::string detail) {
    rtl::EJPEG error(rtl::JpegError(code));
    error.SetDetail(std::move(detail));
    throw error;
}

// libjpeg's own words for a message without parameters.
std::string LibjpegText(int code) {
    jpeg_error_mgr manager{};
    jpeg_std_error(&manager);
    jpeg_common_struct common{};
    common.err = &manager;
    manager.msg_code = code;
    char text[JMSG_LENGTH_MAX];
    manager.format_message(&common, text);
    return text;
}

std::string Megabytes(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
    return text;
}

// A multi-scan file is drawn from all of its coefficients at once: each
// component's 8 x 8 blocks, padded to whole MCUs, 128 bytes a block.
int64_t CoefficientBytes(j_decompress_ptr cinfo) {
    if (!jpeg_has_multiple_scans(cinfo)) return 0;
    const auto roundUp = [](int64_t n, int64_t step) { return (n + step - 1) / step * step; };
    int64_t bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& component = cinfo->comp_info[c];
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * int64_t(sizeof(JBLOCK));
    }
    return bytes;
}

// Refusals of our own, before anything is allocated for the picture.
void CheckLimits(j_decompress_ptr cinfo) {
    const int64_t width = cinfo->image_width, height = cinfo->image_height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > MaxJpegSide || height > MaxJpegSide || width * height > MaxJpegPixels)
        RaiseJpeg(JERR_IMAGE_TOO_BIG, size + ", more than " + std::to_string(MaxJpegPixels / 1000000) + " megapixels");
    const int64_t coefficients = CoefficientBytes(cinfo);
    if (coefficients > MaxJpegCoefficientBytes)
        RaiseJpeg(JERR_IMAGE_TOO_BIG, std::string(cinfo->progressive_mode ? "progressive" : "multi-scan") + ", " +
                                          size + ": needs " + Megabytes(coefficients) + " of decoder memory, more than " +
                                          std::to_string(MaxJpegCoefficientBytes >> 20) + " MB");
}

// Fatal libjpeg errors jump back to the call that set `jump`; the caller
// then raises EJPEG outside libjpeg's frames. Messages are never printed.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int code = 0;
    char text[JMSG_LENGTH_MAX] = {};
};

void JumpOnError(j_common_ptr cinfo) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    trap->code = cinfo->err->msg_code;
    cinfo->err->format_message(cinfo, trap->text);
    std::longjmp(trap->jump, 1);
}

void Silent(j_common_ptr) {}

jpeg_error_mgr* InstallTrap(ErrorTrap& trap) {
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = JumpOnError;
    trap.manager.output_message = Silent;
    return &trap.manager;
}

[[noreturn]] void RaiseTrapped(const ErrorTrap& trap) { RaiseJpeg(trap.code, trap.text); }

// The whole file is in memory; running past its end is an error instead of
// the library's usual padding with a fake end marker.
void NoInit(j_decompress_ptr) {}
void NoTerm(j_decompress_ptr) {}

boolean OutOfData(j_decompress_ptr cinfo) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void SkipData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) return;
    const size_t skip = std::min(size_t(count), src->bytes_in_buffer);
    src->next_input_byte += skip;
    src->bytes_in_buffer -= skip;
}

boolean ReadApp1(j_decompress_ptr cinfo);

// One decompressor over bytes, destroyed with the object whatever happens.
struct Decoder {
    ErrorTrap trap;
    jpeg_source_mgr source{};
    jpeg_decompress_struct cinfo{};
    volatile bool created = false;
    int exifOrientation = 0;  // the first Exif segment's tag, 0 before one is read

    explicit Decoder(const std::string& bytes) {
        cinfo.err = InstallTrap(trap);
        source.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.data());
        source.bytes_in_buffer = bytes.size();
        source.init_source = NoInit;
        source.fill_input_buffer = OutOfData;
        source.skip_input_data = SkipData;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = NoTerm;
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }

    // Only after setjmp on trap.jump: creation itself may fail.
    void Start() {
        if (source.bytes_in_buffer == 0) ERREXIT(&cinfo, JERR_INPUT_EMPTY);
        jpeg_create_decompress(&cinfo);
        created = true;
        cinfo.client_data = this;
        cinfo.mem->max_memory_to_use = kDecoderMemoryLimit;
        cinfo.src = &source;
        jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, ReadApp1);
        jpeg_read_header(&cinfo, TRUE);
    }

    Orientation TurnToUpright() const { return Orientation::FromExif(exifOrientation); }
};

// APP1 segments are read in place in the file's bytes, nothing copied or
// kept: the first one holding Exif data gives the orientation.
boolean ReadApp1(j_decompress_ptr cinfo) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer < 2) src->fill_input_buffer(cinfo);  // the file ends inside the length: raises
    const size_t length = size_t(src->next_input_byte[0]) << 8 | src->next_input_byte[1];
    src->next_input_byte += 2;
    src->bytes_in_buffer -= 2;
    const size_t content = length > 2 ? length - 2 : 0;
    Decoder* decoder = static_cast<Decoder*>(cinfo->client_data);
    const size_t present = std::min(content, src->bytes_in_buffer);
    if (decoder->exifOrientation == 0 && IsExifSegment(src->next_input_byte, present))
        decoder->exifOrientation = ExifOrientation(src->next_input_byte, present);
    src->skip_input_data(cinfo, long(content));
    return TRUE;
}

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// Adobe writes CMYK inverted (0 = full ink); without its marker the values
// are taken as plain ink amounts.
void CmykRowToPixels(const JSAMPLE* cmyk, int width, bool inverted, uint32_t* out) {
    for (int x = 0; x < width; ++x, cmyk += 4) {
        uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        const uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
        out[x] = (r << 16) | (g << 8) | b;
    }
}

int RoundUpEighths(int side, int eighths) { return int((int64_t(side) * eighths + 7) / 8); }

}  // namespace

JpegHeader ReadJpegHeader(const std::string& bytes) {
    Decoder decoder(bytes);
    if (setjmp(decoder.trap.jump)) RaiseTrapped(decoder.trap);
    decoder.Start();
    CheckLimits(&decoder.cinfo);
    return {int(decoder.cinfo.image_width), int(decoder.cinfo.image_height), decoder.cinfo.num_components,
            decoder.TurnToUpright()};
}

JpegScale ChooseJpegScale(int imageWidth, int imageHeight, int w, int h) {
    for (int eighths = 1; eighths < 8; ++eighths) {
        const int sw = RoundUpEighths(imageWidth, eighths), sh = RoundUpEighths(imageHeight, eighths);
        if (sw >= w && sh >= h) return {eighths, sw, sh};
    }
    return {8, imageWidth, imageHeight};
}

JpegScale ChooseDecodeScale(int imageWidth, int imageHeight, int w, int h) {
    const int least = ChooseJpegScale(imageWidth, imageHeight, w, h).eighths;
    const int eighths = int(std::bit_ceil(unsigned(least)));
    return {eighths, RoundUpEighths(imageWidth, eighths), RoundUpEighths(imageHeight, eighths)};
}

namespace {

// Decodes at eighths / 8 row by row into whatever the sink holds: first
// sink.Start(width, height, orientation) with the stored frame's size and
// the turn from it to the upright picture, then for each row y, top down,
// sink.Row(y) gives where its pixels go and sink.Done(y) takes them. Rows
// above sink.FirstRow() go to sink.Skip() undecoded; once sink.Complete()
// the rest are left.
template <class Sink>
void DecodeRows(const std::string& bytes, int eighths, Sink& sink) {
    // Everything with a destructor lives outside the jump's reach.
    std::vector<JSAMPLE> cmykRow;
    Decoder decoder(bytes);
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    if (setjmp(decoder.trap.jump)) RaiseTrapped(decoder.trap);
    decoder.Start();
    CheckLimits(&cinfo);

    const bool cmyk = IsCmyk(cinfo.jpeg_color_space);
    cinfo.out_color_space = cmyk ? JCS_CMYK : kWordLayout;
    cinfo.scale_num = std::clamp(eighths, 1, 8);
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);

    const int width = int(cinfo.output_width);
    sink.Start(width, int(cinfo.output_height), decoder.TurnToUpright());
    if (cmyk) cmykRow.resize(size_t(width) * 4);
    const JDIMENSION skipped = jpeg_skip_scanlines(&cinfo, JDIMENSION(std::max(sink.FirstRow(), 0)));
    sink.Skip(int(skipped));
    while (cinfo.output_scanline < cinfo.output_height && !sink.Complete()) {
        const int y = int(cinfo.output_scanline);
        uint32_t* target = sink.Row(y);
        JSAMPROW row = cmyk ? cmykRow.data() : reinterpret_cast<JSAMPROW>(target);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) RaiseJpeg(JERR_INPUT_EOF, LibjpegText(JERR_INPUT_EOF));
        if (cmyk) CmykRowToPixels(row, width, cinfo.saw_Adobe_marker, target);
        // The padding byte of each word is whatever libjpeg put there.
        for (int x = 0; x < width; ++x) target[x] &= 0x00FFFFFF;
        sink.Done(y);
    }
    jpeg_abort_decompress(&cinfo);
}

struct WholePicture {
    UprightRaster picture;
    void Start(int width, int height, Orientation orientation) { picture = UprightRaster(orientation, width, height); }
    int FirstRow() const { return 0; }
    void Skip(int) {}
    bool Complete() const { return false; }
    uint32_t* Row(int y) { return picture.Row(y); }
    void Done(int y) { picture.Put(y); }
};

// Keeps the pixels of `part` (in the stored frame) only; the other rows
// pass through one scratch row.
struct CroppedPicture {
    TRect part;
    UprightRaster picture;
    std::vector<uint32_t> scratch;
    int row = 0;
    void Start(int width, int, Orientation orientation) {
        scratch.resize(size_t(width));
        picture = UprightRaster(orientation, part.Width(), part.Height());
    }
    int FirstRow() const { return part.Top; }
    void Skip(int count) { row += count; }
    bool Complete() const { return row >= part.Bottom; }
    uint32_t* Row(int) { return scratch.data(); }
    void Done(int) {
        if (row >= part.Top) {
            std::copy_n(&scratch[size_t(part.Left)], part.Width(), picture.Row(row - part.Top));
            picture.Put(row - part.Top);
        }
        ++row;
    }
};

// Rows go through the resampler as they come, so the decoded picture is
// never held whole. Sizes and part in the stored frame.
struct ResampledPicture {
    int width, height;
    TRect part;
    std::unique_ptr<RowResampler> resampler;
    void Start(int sourceWidth, int sourceHeight, Orientation orientation) {
        resampler = std::make_unique<RowResampler>(sourceWidth, sourceHeight, width, height, part, orientation);
    }
    int FirstRow() const { return resampler->SourceArea().Top; }
    void Skip(int count) { resampler->Skip(count); }
    bool Complete() const { return resampler->Complete(); }
    uint32_t* Row(int) { return resampler->NextRow(); }
    void Done(int) { resampler->Push(); }
};

bool InsideOf(const TRect& part, int w, int h) {
    return part.Left >= 0 && part.Top >= 0 && part.Left < part.Right && part.Top < part.Bottom && part.Right <= w &&
           part.Bottom <= h;
}

// `part` of the upright picture drawn w x h, made in the stored frame: the
// decoder skips and stops by stored rows, the resampler takes them as they
// come, and the rows of the part are put down upright.
Raster DecodePart(const std::string& bytes, const JpegHeader& header, int w, int h, const TRect& part) {
    const Orientation orientation = header.orientation;
    const int storedW = orientation.transposed ? h : w, storedH = orientation.transposed ? w : h;
    const TRect storedPart = StoredPart(orientation, w, h, part);
    const JpegScale scale = ChooseDecodeScale(header.width, header.height, storedW, storedH);
    if (scale.width == storedW && scale.height == storedH) {  // no resampling: only the part is kept
        CroppedPicture sink{storedPart, {}, {}, 0};
        DecodeRows(bytes, scale.eighths, sink);
        return sink.picture.Take();
    }
    ResampledPicture sink{storedW, storedH, storedPart, nullptr};
    DecodeRows(bytes, scale.eighths, sink);
    return sink.resampler->Finish();
}

}  // namespace

Raster DecodeJpeg(const std::string& bytes, int eighths) {
    WholePicture sink;
    DecodeRows(bytes, eighths, sink);
    return sink.picture.Take();
}

Raster DecodeJpegToSize(const std::string& bytes, int w, int h) {
    if (w <= 0 || h <= 0) return Raster();
    const JpegHeader header = ReadJpegHeader(bytes);
    const JpegScale scale = ChooseDecodeScale(header.UprightWidth(), header.UprightHeight(), w, h);
    if (scale.width == w && scale.height == h) return DecodeJpeg(bytes, scale.eighths);
    return DecodePart(bytes, header, w, h, {0, 0, w, h});
}

Raster DecodeJpegPart(const std::string& bytes, int w, int h, const TRect& part) {
    if (!InsideOf(part, w, h)) return Raster();
    return DecodePart(bytes, ReadJpegHeader(bytes), w, h, part);
}

// ---------------------------------------------------------------- TJPEGImage

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

namespace {

// The reader's exception names the file read in its detail.
void NameFile(rtl::EJPEG& error, const std::string& path) {
    const std::string file = FileReadFor(path);
    error.SetDetail(error.Detail().empty() ? file : file + ": " + error.Detail());
}

}  // namespace

void TJPEGImage::LoadFromFile(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    JpegHeader header;
    try {
        header = ReadJpegHeader(bytes);
    } catch (rtl::EJPEG& error) {
        NameFile(error, path);
        throw;
    }
    prepared_.reset();
    data_ = std::move(bytes);
    path_ = path;
    width_ = header.UprightWidth();
    height_ = header.UprightHeight();
    broken_ = false;
}

// Damage inside the image data shows here, at the first drawing: it raises
// once and from then on the picture draws as empty.
Raster TJPEGImage::Decode(int w, int h, const TRect& part) {
    if (broken_ || data_.empty() || w > MaxStretchSide || h > MaxStretchSide ||
        int64_t(part.Width()) * part.Height() > MaxJpegPixels)
        return Raster();
    ++decodes_;
    try {
        return DecodeJpegPart(data_, w, h, part);
    } catch (rtl::EJPEG& error) {
        broken_ = true;
        NameFile(error, path_);
        throw;
    }
}

Raster TJPEGImage::RenderPart(int w, int h, const TRect& part) {
    std::optional<Prepared> prepared = std::move(prepared_);
    prepared_.reset();
    if (!prepared || prepared->w != w || prepared->h != h || !(prepared->part == part)) return Decode(w, h, part);
    if (prepared->failure) {
        broken_ = prepared->breaks;
        std::rethrow_exception(prepared->failure);
    }
    return std::move(prepared->pixels);
}

bool TJPEGImage::Prepare(int w, int h, const TRect& part) {
    prepared_.reset();
    Prepared prepared{w, h, part, {}, nullptr, false};
    try {
        prepared.pixels = Decode(w, h, part);
    } catch (...) {
        // Until the draw that it was made for, nothing has failed.
        prepared.failure = std::current_exception();
        prepared.breaks = broken_;
        broken_ = false;
    }
    const bool drawable = !prepared.failure;
    prepared_ = std::move(prepared);
    return drawable;
}

}  // namespace vcl
