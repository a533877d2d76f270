#include "tools/JpegWriter.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "rtl/SysUtils.h"

namespace tools {

namespace {

// libjpeg's pixel layout that matches one 0x00RRGGBB word in memory.
constexpr J_COLOR_SPACE kWordLayout = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// A fatal libjpeg error jumps back to the call that set `jump`, which
// raises EJPEG outside libjpeg's frames.
struct Encoder {
    jpeg_error_mgr manager{};
    std::jmp_buf jump;
    int code = 0;
    jpeg_compress_struct cinfo{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    volatile bool created = false;

    Encoder() {
        jpeg_std_error(&manager);
        manager.error_exit = [](j_common_ptr c) {
            auto* encoder = reinterpret_cast<Encoder*>(c->err);
            encoder->code = c->err->msg_code;
            std::longjmp(encoder->jump, 1);
        };
        manager.output_message = [](j_common_ptr) {};
        cinfo.err = &manager;
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

// How a file is written, whichever call asked for it.
struct Layout {
    int quality;
    Chroma chroma;
    JpegScans scans;
    bool optimizeCoding;  // Huffman tables made for the picture
    int orientation;      // 0: no Exif data
};

// Libjpeg's settings for a file of the given layout, once the colour
// spaces are set.
void Configure(jpeg_compress_struct& cinfo, const Layout& layout, jpeg_scan_info (&apart)[MAX_COMPONENTS]) {
    jpeg_set_quality(&cinfo, std::clamp(layout.quality, 1, 100), TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_component_info& luma = cinfo.comp_info[0];
    if (layout.chroma == Chroma::Whole) luma.h_samp_factor = luma.v_samp_factor = 1;
    if (layout.chroma == Chroma::HalvedAcross) luma.v_samp_factor = 1;
    if (layout.optimizeCoding) cinfo.optimize_coding = TRUE;
    if (layout.scans == JpegScans::Progressive) jpeg_simple_progression(&cinfo);
    if (layout.scans == JpegScans::EachComponentApart) {
        for (int c = 0; c < cinfo.num_components; ++c) apart[c] = {1, {c}, 0, 63, 0, 0};
        cinfo.scan_info = apart;
        cinfo.num_scans = cinfo.num_components;
    }
    if (layout.orientation) cinfo.write_JFIF_header = FALSE;
}

// Compresses width x height pixels of `components` samples each in the
// colour space `in`, stored as `stored` (JCS_UNKNOWN: libjpeg's default for
// `in`, or grey for a layout without chroma); row(y) gives row y's samples.
template <class Row>
std::string Compress(int width, int height, int components, J_COLOR_SPACE in, J_COLOR_SPACE stored,
                     const Layout& layout, Row row) {
    jpeg_scan_info apart[MAX_COMPONENTS] = {};
    const std::string exif = layout.orientation ? OrientationExif(layout.orientation) : std::string();
    Encoder encoder;
    jpeg_compress_struct& cinfo = encoder.cinfo;
    if (setjmp(encoder.jump)) throw rtl::EJPEG(rtl::JpegError(encoder.code));
    jpeg_create_compress(&cinfo);
    encoder.created = true;
    jpeg_mem_dest(&cinfo, &encoder.buffer, &encoder.size);
    cinfo.image_width = JDIMENSION(std::max(width, 0));
    cinfo.image_height = JDIMENSION(std::max(height, 0));
    cinfo.input_components = components;
    cinfo.in_color_space = in;
    jpeg_set_defaults(&cinfo);
    if (layout.chroma == Chroma::Grey) stored = JCS_GRAYSCALE;
    if (stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, stored);
    Configure(cinfo, layout, apart);
    jpeg_start_compress(&cinfo, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()), unsigned(exif.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row(cinfo.next_scanline)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    return std::string(reinterpret_cast<const char*>(encoder.buffer), encoder.size);
}

JSAMPROW PictureRow(const vcl::Raster& picture, JDIMENSION y) {
    return reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(&picture.pixels[y * size_t(picture.width)]));
}

J_COLOR_SPACE ColourSpaceOf(JpegColours colours) {
    switch (colours) {
        case JpegColours::Grey: return JCS_GRAYSCALE;
        case JpegColours::YCbCr: return JCS_YCbCr;
        case JpegColours::Cmyk: return JCS_CMYK;
        case JpegColours::Ycck: return JCS_YCCK;
    }
    return JCS_UNKNOWN;
}

J_COLOR_SPACE SamplesOf(size_t components) {
    switch (components) {
        case 1: return JCS_GRAYSCALE;
        case 3: return JCS_RGB;
        case 4: return JCS_CMYK;
        default: throw rtl::EJPEG(rtl::JpegError(JERR_BAD_IN_COLORSPACE));
    }
}

}  // namespace

std::string OrientationExif(int orientation) {
    const unsigned char bytes[] = {
        'E', 'x', 'i', 'f', 0, 0,              // signature
        'I', 'I', 42, 0, 8, 0, 0, 0,            // TIFF header, the directory at 8
        1, 0,                                   // one entry:
        0x12, 0x01, 3, 0, 1, 0, 0, 0,           //   Orientation, one SHORT,
        (unsigned char)orientation, 0, 0, 0,    //   its value
        0, 0, 0, 0,                             // no next directory
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string EncodeJpeg(const vcl::Raster& picture, int quality, bool halveChroma, JpegScans scans) {
    const Layout layout{quality, halveChroma ? Chroma::Halved : Chroma::Whole, scans, false, 0};
    return Compress(picture.width, picture.height, 4, kWordLayout, JCS_UNKNOWN, layout,
                    [&](JDIMENSION y) { return PictureRow(picture, y); });
}

std::string EncodeJpeg(const vcl::Raster& picture, const JpegOptions& options) {
    const Layout layout{options.quality, options.chroma,
                        options.progressive ? JpegScans::Progressive : JpegScans::One, true, options.orientation};
    return Compress(picture.width, picture.height, 4, kWordLayout, JCS_UNKNOWN, layout,
                    [&](JDIMENSION y) { return PictureRow(picture, y); });
}

std::string EncodeUniformJpeg(int width, int height, const std::vector<uint8_t>& samples, JpegColours stored,
                              int quality, bool halveChroma, JpegScans scans) {
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), samples.begin(), samples.end());
    const Layout layout{quality, halveChroma ? Chroma::Halved : Chroma::Whole, scans, false, 0};
    return Compress(width, height, int(samples.size()), SamplesOf(samples.size()), ColourSpaceOf(stored), layout,
                    [&](JDIMENSION) { return row.data(); });
}

}  // namespace tools
