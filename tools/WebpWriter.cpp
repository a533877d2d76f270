/*
 * Encodes pictures with libwebp into strings, still or animated. Both entry points turn the
 * options into a WebPConfig, copy each raster into a Picture through Import, and collect the
 * encoder's output. The finished file then goes through WithChunks, which reopens it with the
 * muxer if metadata is asked for. libwebp's buffers are copied into strings before they are freed.
 */
#include "tools/WebpWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <stdexcept>

#include "tools/JpegWriter.h"

namespace testpictures {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("libwebp: " + what); }

WebPConfig ConfigOf(const WebpOptions& options) {
    WebPConfig config;
    // Fills in the remaining fields with defaults, so it must precede the settings below. It fails
    // when header and library differ in their ABI version.
    if (!WebPConfigInit(&config)) Fail("a version of another build");
    config.lossless = options.lossless;
    // For lossless files libwebp reads this as effort rather than loss.
    config.quality = float(options.quality);
    return config;
}

// A WebPPicture that frees what it holds.
struct Picture {
    WebPPicture picture;
    Picture() {
        if (!WebPPictureInit(&picture)) Fail("a version of another build");
    }
    // Copies would free the same buffers twice.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { WebPPictureFree(&picture); }
};

void Import(WebPPicture& picture, const vcl::Raster& raster, const std::vector<uint8_t>& alpha) {
    if (!alpha.empty() && alpha.size() != raster.pixels.size())
        throw std::invalid_argument("alpha plane of another size");
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < raster.pixels.size(); ++i) {
        const uint32_t p = raster.pixels[i];
        // The raster's top byte is ignored; opacity comes from the alpha plane alone, or is 255
        // without one.
        rgba.insert(rgba.end(),
                    {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), alpha.empty() ? uint8_t(255) : alpha[i]});
    }
    // Set before the import so that the pixels are kept as ARGB rather than converted to YUV,
    // which would lose colour in lossless files.
    picture.use_argb = 1;
    picture.width = raster.width;
    picture.height = raster.height;
    if (!WebPPictureImportRGBA(&picture, rgba.data(), raster.width * 4)) Fail("picture not taken");
}

// The file with the EXIF and ICCP chunks that the options ask for.
std::string WithChunks(const std::string& file, const WebpOptions& options) {
    // With nothing to add, the encoder's file is returned byte for byte.
    if (!options.exifOrientation && options.iccProfile.empty()) return file;
    const WebPData bitstream{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
    std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxCreate(&bitstream, 1), WebPMuxDelete);
    if (!mux) Fail("its own file not read back");
    const auto set = [&](const char* id, const std::string& data) {
        const WebPData chunk{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
        // The 1 makes the muxer copy the data. The string from substr below is gone by the time
        // the file is assembled.
        if (WebPMuxSetChunk(mux.get(), id, &chunk, 1) != WEBP_MUX_OK) Fail(std::string("no ") + id + " chunk");
    };
    // The chunk holds the TIFF data itself, by most writers without the
    // signature that starts a JPEG's APP1 segment.
    const std::string exif = tools::OrientationExif(options.exifOrientation);
    // Dropping 6 bytes removes "Exif\0\0", leaving the TIFF data.
    if (options.exifOrientation) set("EXIF", options.exifSignature ? exif : exif.substr(6));
    if (!options.iccProfile.empty()) set("ICCP", options.iccProfile);
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) Fail("the file not assembled");
    std::string out(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    return out;
}

}  // namespace

std::string WebpFile(const vcl::Raster& picture, const std::vector<uint8_t>& alpha, const WebpOptions& options) {
    const WebPConfig config = ConfigOf(options);
    Picture held;
    Import(held.picture, picture, alpha);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // The encoder hands its output to this callback in pieces, and custom_ptr tells it which
    // writer to append to.
    held.picture.writer = WebPMemoryWrite;
    held.picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &held.picture);
    const std::string file(reinterpret_cast<const char*>(writer.mem), writer.size);
    // Cleared before the result is checked, so a failed encoding frees its buffer too.
    WebPMemoryWriterClear(&writer);
    if (!encoded) Fail("not encoded, error " + std::to_string(held.picture.error_code));
    return WithChunks(file, options);
}

std::string AnimatedWebpFile(const std::vector<vcl::Raster>& frames, const WebpOptions& options, int frameMs) {
    if (frames.empty()) throw std::invalid_argument("an animation of no frames");
    const WebPConfig config = ConfigOf(options);
    WebPAnimEncoderOptions animation;
    // The defaults include a loop count of 0, which means forever.
    if (!WebPAnimEncoderOptionsInit(&animation)) Fail("a version of another build");
    const int width = frames[0].width, height = frames[0].height;
    std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
        WebPAnimEncoderNew(width, height, &animation), WebPAnimEncoderDelete);
    if (!encoder) Fail("no animation encoder");
    int timestamp = 0;
    for (const vcl::Raster& frame : frames) {
        if (frame.width != width || frame.height != height) throw std::invalid_argument("frames of another size");
        Picture held;
        // No alpha is passed, so the frames are opaque.
        Import(held.picture, frame, {});
        // The timestamp is when the frame starts, not how long it lasts.
        if (!WebPAnimEncoderAdd(encoder.get(), &held.picture, timestamp, &config))
            Fail(WebPAnimEncoderGetError(encoder.get()));
        timestamp += frameMs;
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    // The null frame marks the end and so gives the last frame its duration. Three frames of 100
    // ms start at 0, 100 and 200, and this call passes 300.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
        !WebPAnimEncoderAssemble(encoder.get(), &assembled))
        Fail(WebPAnimEncoderGetError(encoder.get()));
    const std::string file(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    return WithChunks(file, options);
}

}  // namespace testpictures
