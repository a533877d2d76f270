// The HEIF and AVIF reader, through libheif.
#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/HeifGrid.h"
#include "vcl/HeifTurn.h"
#include "vcl/PictureReaders.h"
#include "vcl/PictureRefusals.h"
#include "vcl/PictureRows.h"

namespace vcl {

namespace {

constexpr const char* kFormat = "HEIF";

[[noreturn]] void NotValid(std::string detail) { RaiseNotValid(kFormat, std::move(detail)); }

void Check(const heif_error& error) {
    if (error.code != heif_error_Ok) NotValid(error.message);
}

struct Free {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { heif_image_release(image); }
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// The primary image of a file in memory, which must outlive it. libheif
// keeps to its own limits on sizes and box counts.
class Primary {
public:
    explicit Primary(const std::string& bytes) : context_(heif_context_alloc()) {
        if (!context_) throw std::bad_alloc();
        Check(heif_context_read_from_memory_without_copy(context_.get(), bytes.data(), bytes.size(), nullptr));
        heif_image_handle* handle = nullptr;
        Check(heif_context_get_primary_image_handle(context_.get(), &handle));
        handle_.reset(handle);
        CheckPictureSize(kFormat, Width(), Height());
        // libheif turns an alpha plane however it is asked to decode: it
        // turns a picture with alpha itself.
        const std::optional<Orientation> turn = HeifPrimaryTurn(bytes);
        const StoredSize own{heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle),
                             turn.value_or(Orientation{})};
        if (turn && (turn->AsStored() || !HasAlpha()) && own.UprightWidth() == Width() &&
            own.UprightHeight() == Height())
            stored_ = own;
    }

    // Upright: with its rotation, mirror and crop.
    int Width() const { return heif_image_handle_get_width(handle_.get()); }
    int Height() const { return heif_image_handle_get_height(handle_.get()); }
    // The picture as decoded and the turn that the reader makes itself;
    // none when libheif turns and crops it as it decodes it.
    const std::optional<StoredSize>& Stored() const { return stored_; }
    bool HasAlpha() const { return heif_image_handle_has_alpha_channel(handle_.get()); }
    bool PremultipliedAlpha() const { return heif_image_handle_is_premultiplied_alpha(handle_.get()); }
    ColourProfile Colours() const;
    const heif_image_handle* Handle() const { return handle_.get(); }

private:
    std::unique_ptr<heif_context, Free> context_;
    std::unique_ptr<heif_image_handle, Free> handle_;  // after the context: the first to go
    std::optional<StoredSize> stored_;
};

ColourProfile Primary::Colours() const {
    switch (heif_image_handle_get_color_profile_type(handle_.get())) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            const size_t size = heif_image_handle_get_raw_color_profile_size(handle_.get());
            if (size == 0 || size > MaxIccProfileBytes) return {};
            std::string icc(size, '\0');
            if (heif_image_handle_get_raw_color_profile(handle_.get(), icc.data()).code != heif_error_Ok) return {};
            return {std::move(icc), std::nullopt};
        }
        case heif_color_profile_type_nclx: {
            // libheif may fill in the profile and still fail: it is freed either way.
            heif_color_profile_nclx* nclx = nullptr;
            const bool read = heif_image_handle_get_nclx_color_profile(handle_.get(), &nclx).code == heif_error_Ok;
            const std::unique_ptr<heif_color_profile_nclx, Free> held(nclx);
            if (!read || !nclx) return {};
            return {"", CodedColour{int(nclx->color_primaries), int(nclx->transfer_characteristics)}};
        }
        default:
            return {};
    }
}

// The decoded picture, 8 bits a channel, interleaved.
class Decoded {
public:
    explicit Decoded(const Primary& primary) : alpha_(primary.HasAlpha()) {
        const std::unique_ptr<heif_decoding_options, Free> options(heif_decoding_options_alloc());
        if (!options) throw std::bad_alloc();
        options->convert_hdr_to_8bit = 1;
        options->ignore_transformations = primary.Stored().has_value();
        heif_image* image = nullptr;
        const heif_error error =
            heif_decode_image(primary.Handle(), &image, heif_colorspace_RGB,
                              alpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
        image_.reset(image);
        Check(error);
        int stride = 0;
        plane_ = heif_image_get_plane_readonly(image_.get(), heif_channel_interleaved, &stride);
        stride_ = size_t(stride);
        width_ = heif_image_get_width(image_.get(), heif_channel_interleaved);
        height_ = heif_image_get_height(image_.get(), heif_channel_interleaved);
        if (!plane_ || width_ <= 0 || height_ <= 0 || stride_ < size_t(width_) * (alpha_ ? 4 : 3))
            NotValid("no picture decoded");
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row y as 0x00RRGGBB words, what is transparent over black (colours
    // not yet multiplied by their alpha are).
    void Row(int y, bool premultiplied, uint32_t* out) const {
        const uint8_t* in = plane_ + size_t(y) * stride_;
        if (!alpha_) {
            for (int x = 0; x < width_; ++x, in += 3) out[x] = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            return;
        }
        for (int x = 0; x < width_; ++x, in += 4) {
            uint32_t r = in[0], g = in[1], b = in[2];
            const uint32_t a = in[3];
            if (!premultiplied && a != 0xFF) r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
            out[x] = r << 16 | g << 8 | b;
        }
    }

private:
    bool alpha_;
    std::unique_ptr<heif_image, Free> image_;
    const uint8_t* plane_ = nullptr;
    size_t stride_ = 0;
    int width_ = 0, height_ = 0;
};

uint32_t BigEndian32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// The brands of a file type box that mark a still picture that libheif reads.
bool HeifBrand(std::string_view brand) {
    constexpr std::string_view kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                            "mif1", "msf1", "avif", "avis", "mif2"};
    for (const std::string_view known : kBrands)
        if (brand == known) return true;
    return false;
}

}  // namespace

// An ISO base media file whose first box, the file type box, names a HEIF
// brand, major or compatible.
bool THEIFImage::Holds(std::string_view head) {
    if (head.size() < 16 || head.substr(4, 4) != "ftyp") return false;
    const size_t end = std::min<size_t>(BigEndian32(head, 0), head.size());
    if (HeifBrand(head.substr(8, 4))) return true;
    for (size_t at = 16; at + 4 <= end; at += 4)
        if (HeifBrand(head.substr(at, 4))) return true;
    return false;
}

TEncodedImage::Header THEIFImage::ReadHeader(const std::string& bytes) const {
    const Primary primary(bytes);
    return {primary.Width(), primary.Height(), primary.Colours()};
}

// A grid whose tiles the part does not all need is decoded from those it
// needs, where the reader turns the picture itself.
Raster THEIFImage::DecodePart(const std::string& bytes, int w, int h, const TRect& part) const {
    if (!PartInside(part, w, h)) return Raster();
    const Primary primary(bytes);
    const StoredSize stored = primary.Stored().value_or(StoredSize{primary.Width(), primary.Height(), {}});
    std::optional<GridPart> cut;
    if (primary.Stored() && !primary.HasAlpha())
        cut = CutGrid(bytes, SourceAreaOf(stored.orientation, stored.width, stored.height, w, h, part));
    std::optional<Primary> tiles;
    if (cut) tiles.emplace(cut->file);
    const Decoded decoded(tiles ? *tiles : primary);
    const TRect covered = cut ? cut->covered : TRect{0, 0, stored.width, stored.height};
    if (decoded.Width() != covered.Width() || decoded.Height() != covered.Height())
        NotValid("decoded at another size than its header says");
    const bool premultiplied = primary.PremultipliedAlpha();
    return PartFromDecoded(stored.orientation, stored.width, stored.height, w, h, part, [&](int y, uint32_t* out) {
        if (!cut) return decoded.Row(y, premultiplied, out);
        std::fill_n(out, stored.width, 0u);
        if (y >= covered.Top && y < covered.Bottom) decoded.Row(y - covered.Top, premultiplied, out + covered.Left);
    });
}

}  // namespace vcl
