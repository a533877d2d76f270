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

// Libjpeg's settings for a file of the given layout, once the colour
// spaces are set.
void Configure(jpeg_compress_struct& cinfo, int quality, bool halveChroma, JpegScans scans,
               jpeg_scan_info (&apart)[MAX_COMPONENTS]) {
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    if (!halveChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    if (scans == JpegScans::Progressive) jpeg_simple_progression(&cinfo);
    if (scans == JpegScans::EachComponentApart) {
        for (int c = 0; c < cinfo.num_components; ++c) apart[c] = {1, {c}, 0, 63, 0, 0};
        cinfo.scan_info = apart;
        cinfo.num_scans = cinfo.num_components;
    }
}

// Compresses width x height pixels of `components` samples each in the
// colour space `in`, stored as `stored` (JCS_UNKNOWN: libjpeg's default for
// `in`); row(y) gives row y's samples.
template <class Row>
std::string Compress(int width, int height, int components, J_COLOR_SPACE in, J_COLOR_SPACE stored, int quality,
                     bool halveChroma, JpegScans scans, Row row) {
    jpeg_scan_info apart[MAX_COMPONENTS] = {};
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
    if (stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, stored);
    Configure(cinfo, quality, halveChroma, scans, apart);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row(cinfo.next_scanline)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    return std::string(reinterpret_cast<const char*>(encoder.buffer), encoder.size);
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

std::string EncodeJpeg(const vcl::Raster& picture, int quality, bool halveChroma, JpegScans scans) {
    return Compress(picture.width, picture.height, 4, kWordLayout, JCS_UNKNOWN, quality, halveChroma, scans,
                    [&](JDIMENSION y) {
                        return reinterpret_cast<JSAMPROW>(
                            const_cast<uint32_t*>(&picture.pixels[y * size_t(picture.width)]));
                    });
}

std::string EncodeUniformJpeg(int width, int height, const std::vector<uint8_t>& samples, JpegColours stored,
                              int quality, bool halveChroma, JpegScans scans) {
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), samples.begin(), samples.end());
    return Compress(width, height, int(samples.size()), SamplesOf(samples.size()), ColourSpaceOf(stored), quality,
                    halveChroma, scans, [&](JDIMENSION) { return row.data(); });
}

}  // namespace tools
