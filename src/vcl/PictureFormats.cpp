// The table of picture formats.
#include "vcl/PictureFormats.h"

#include "rtl/SysUtils.h"
#include "vcl/PictureReaders.h"

namespace vcl {

namespace {

// A constructor has no address, so this gives the table a plain function to point to.
template <class Reader>
std::unique_ptr<TEncodedImage> Make() {
    return std::make_unique<Reader>();
}

template <class Reader>
constexpr PictureFormat Row(const char* name, const char* extensions) {
    return {name, extensions, &Reader::Holds, &Make<Reader>};
}

// Both lookups go down the table and stop at the first match, so order decides should two rows
// accept the same file.
const PictureFormat kFormats[] = {
    Row<TJPEGImage>("JPEG", "jpg jpeg jpe jfif"),
    Row<TPNGImage>("PNG", "png"),
    Row<THEIFImage>("HEIF", "heic heif avif"),
    Row<TWebPImage>("WebP", "webp"),
    Row<TGIFImage>("GIF", "gif"),
    Row<TTIFFImage>("TIFF", "tif tiff"),
    Row<TBMPImage>("Bitmap", "bmp"),
};

// The extension without its dot, "" when the name has none.
std::string ExtensionOf(const std::string& path) {
    // A dot before the last slash belongs to a directory: "a.b/photo" has no extension, while
    // "a.b/photo.PNG" gives "PNG".
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

// Compares whole words, so "jp" does not match "jpg jpeg". At the last word `space` is npos, and
// substr then takes all that remains.
bool Lists(std::string_view extensions, std::string_view extension) {
    while (!extensions.empty()) {
        const size_t space = extensions.find(' ');
        if (extensions.substr(0, space) == extension) return true;
        if (space == std::string_view::npos) break;
        extensions.remove_prefix(space + 1);
    }
    return false;
}

}  // namespace

std::span<const PictureFormat> PictureFormats() { return kFormats; }

// The result points into the static table: the caller does not free it, and must test it for null.
const PictureFormat* FormatOfName(const std::string& name) {
    const std::string extension = rtl::LowerCase(ExtensionOf(name));
    if (extension.empty()) return nullptr;
    for (const PictureFormat& format : kFormats)
        if (Lists(format.extensions, extension)) return &format;
    return nullptr;
}

const PictureFormat* FormatOfContent(std::string_view bytes) {
    for (const PictureFormat& format : kFormats)
        if (format.holds(bytes)) return &format;
    return nullptr;
}

}  // namespace vcl
