#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
#include "vcl/PictureRows.h"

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
    if (width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels)
        RaiseJpeg(JERR_IMAGE_TOO_BIG, size + ", more than " + std::to_string(MaxPicturePixels / 1000000) + " megapixels");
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
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);  // an ICC profile, in pieces
        jpeg_read_header(&cinfo, TRUE);
    }

    Orientation TurnToUpright() const { return Orientation::FromExif(exifOrientation); }

    // The ICC profile of the APP2 segments; none when they are missing,
    // incomplete or inconsistent.
    std::string IccProfile() {
        JOCTET* data = nullptr;
        unsigned int size = 0;
        if (!jpeg_read_icc_profile(&cinfo, &data, &size)) return "";
        std::string profile(reinterpret_cast<const char*>(data), size <= MaxIccProfileBytes ? size : 0);
        std::free(data);
        return profile;
    }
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
    return {{int(decoder.cinfo.image_width), int(decoder.cinfo.image_height), decoder.TurnToUpright()},
            decoder.cinfo.num_components,
            decoder.IccProfile()};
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

// Decodes at eighths / 8 row by row into a sink (vcl/PictureRows.h); rows
// above its first are skipped undecoded, and once it is complete the rest
// are left.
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

// `part` of the upright picture drawn w x h, made in the stored frame: the
// decoder skips and stops by stored rows at the cheapest sufficient
// reduction, and the rows of the part are put down upright.
Raster DecodePart(const std::string& bytes, const JpegHeader& header, int w, int h, const TRect& part) {
    const bool transposed = header.orientation.transposed;
    const JpegScale scale = ChooseDecodeScale(header.width, header.height, transposed ? h : w, transposed ? w : h);
    return PartFromRows(header.orientation, scale.width, scale.height, w, h, part,
                        [&](auto& sink) { DecodeRows(bytes, scale.eighths, sink); });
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
    if (!PartInside(part, w, h)) return Raster();
    return DecodePart(bytes, ReadJpegHeader(bytes), w, h, part);
}

// ---------------------------------------------------------------- TJPEGImage

bool TJPEGImage::Holds(std::string_view head) { return head.starts_with("\xFF\xD8\xFF"); }

TEncodedImage::Header TJPEGImage::ReadHeader(const std::string& bytes) const {
    JpegHeader header = ReadJpegHeader(bytes);
    return {header.UprightWidth(), header.UprightHeight(), {std::move(header.iccProfile), std::nullopt}};
}

Raster TJPEGImage::DecodePart(const std::string& bytes, int w, int h, const TRect& part) const {
    return DecodeJpegPart(bytes, w, h, part);
}

}  // namespace vcl
