#include "tools/JpegWriter.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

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

}  // namespace

std::string EncodeJpeg(const vcl::Raster& picture, int quality, bool halveChroma) {
    std::vector<JSAMPROW> rows;
    Encoder encoder;
    jpeg_compress_struct& cinfo = encoder.cinfo;
    if (setjmp(encoder.jump)) throw rtl::EJPEG(rtl::JpegError(encoder.code));
    jpeg_create_compress(&cinfo);
    encoder.created = true;
    jpeg_mem_dest(&cinfo, &encoder.buffer, &encoder.size);
    cinfo.image_width = JDIMENSION(std::max(picture.width, 0));
    cinfo.image_height = JDIMENSION(std::max(picture.height, 0));
    cinfo.input_components = 4;
    cinfo.in_color_space = kWordLayout;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    if (!halveChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    rows.resize(size_t(std::max(picture.height, 0)));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(&picture.pixels[y * size_t(picture.width)]));
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, &rows[cinfo.next_scanline], cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    return std::string(reinterpret_cast<const char*>(encoder.buffer), encoder.size);
}

namespace {

// The Exif data of a picture that says only how it is turned: the
// signature, a little-endian TIFF header, one image directory holding the
// Orientation tag (a SHORT), and no next directory.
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

void SetChroma(jpeg_compress_struct& cinfo, Chroma chroma) {
    if (chroma == Chroma::None) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
        return;
    }
    jpeg_component_info& luma = cinfo.comp_info[0];
    luma.h_samp_factor = chroma == Chroma::Whole ? 1 : 2;
    luma.v_samp_factor = chroma == Chroma::Halved ? 2 : 1;
}

}  // namespace

std::string EncodeJpeg(const vcl::Raster& picture, const JpegOptions& options) {
    std::vector<JSAMPROW> rows;
    const std::string exif = options.orientation ? OrientationExif(options.orientation) : std::string();
    Encoder encoder;
    jpeg_compress_struct& cinfo = encoder.cinfo;
    if (setjmp(encoder.jump)) throw rtl::EJPEG(rtl::JpegError(encoder.code));
    jpeg_create_compress(&cinfo);
    encoder.created = true;
    jpeg_mem_dest(&cinfo, &encoder.buffer, &encoder.size);
    cinfo.image_width = JDIMENSION(std::max(picture.width, 0));
    cinfo.image_height = JDIMENSION(std::max(picture.height, 0));
    cinfo.input_components = 4;
    cinfo.in_color_space = kWordLayout;
    jpeg_set_defaults(&cinfo);
    SetChroma(cinfo, options.chroma);
    jpeg_set_quality(&cinfo, std::clamp(options.quality, 1, 100), TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = TRUE;
    if (options.progressive) jpeg_simple_progression(&cinfo);
    if (!exif.empty()) cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                          unsigned(exif.size()));
    rows.resize(size_t(std::max(picture.height, 0)));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(&picture.pixels[y * size_t(picture.width)]));
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, &rows[cinfo.next_scanline], cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    return std::string(reinterpret_cast<const char*>(encoder.buffer), encoder.size);
}

}  // namespace tools
