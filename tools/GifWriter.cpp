/*
 * Writes a list of images as one GIF in memory through giflib's sequential encoder. The colours
 * are gathered first into one palette for the whole file, or image by image when each has its own
 * table; then the screen descriptor, the looping extension and the images go out in file order,
 * and giflib's callback appends the bytes to a string. The palette must hold an image's colours
 * before that image is written, since its pixels are looked up there.
 */
#include "tools/GifWriter.h"

#include <gif_lib.h>

#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace testpictures {

namespace {

// Turns a giflib status into an exception; GifFile's catch block then closes the encoder.
void Check(int status, GifFileType* gif) {
    if (status != GIF_OK) throw std::runtime_error(std::string("giflib: ") + GifErrorString(gif->Error));
}

// The colours of a colour table, in the order first met.
struct Palette {
    std::vector<uint32_t> colours;
    std::unordered_map<uint32_t, GifPixelType> indexes;

    void Add(uint32_t colour) {
        if (indexes.contains(colour)) return;
        // An index is one byte, so 256 entries is the most a table can have. Repeated colours have
        // returned above and never count twice.
        if (colours.size() == 256) throw std::invalid_argument("more than 256 colours for one GIF colour table");
        indexes[colour] = GifPixelType(colours.size());
        colours.push_back(colour);
    }
    void Add(const GifImage& image) {
        for (uint32_t p : image.picture.pixels) Add(p);
        // The transparent colour gets an entry even if no pixel uses it, because PutImage looks up
        // its index.
        if (image.clear >= 0) Add(uint32_t(image.clear));
    }
    GifPixelType IndexOf(uint32_t colour) const { return indexes.at(colour); }
    // giflib's table: a power of two of entries, those beyond ours black.
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> Table() const {
        // Five colours give a table of 8 entries, a single colour one of 2.
        int size = 2;
        while (size < int(colours.size())) size *= 2;
        std::vector<GifColorType> entries(size_t(size), GifColorType{0, 0, 0});
        for (size_t i = 0; i < colours.size(); ++i)
            entries[i] = {GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8), GifByteType(colours[i])};
        // giflib copies the entries, so the local vector may go; the pointer frees giflib's copy.
        return {GifMakeMapObject(size, entries.data()), GifFreeMapObject};
    }
};

// The rows in the order a file stores them: top down, or in the four
// passes of an interlaced image (every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1).
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // A height of 10 gives the rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
    return rows;
}

// The application's name and the loop count are two sub-blocks of one extension, so they go
// between one leader and one trailer.
void PutLooping(GifFileType* gif) {
    const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType forever[] = {1, 0, 0};  // sub-block 1: loop count 0
    Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif);
    Check(EGifPutExtensionBlock(gif, sizeof application, application), gif);
    Check(EGifPutExtensionBlock(gif, sizeof forever, forever), gif);
    Check(EGifPutExtensionTrailer(gif), gif);
}

void PutImage(GifFileType* gif, const GifImage& image, const Palette& palette, bool animated, bool local) {
    // A single image without transparency needs no timing and no transparent index, so it gets no
    // control extension. Otherwise the extension must come before the image descriptor, as it
    // applies to the image that follows.
    if (animated || image.clear >= 0) {
        GraphicsControlBlock control{
            DISPOSAL_UNSPECIFIED, false, image.delay,
            image.clear >= 0 ? int(palette.IndexOf(uint32_t(image.clear))) : NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension), gif);
    }
    const vcl::Raster& picture = image.picture;
    auto table = palette.Table();
    Check(EGifPutImageDesc(gif, image.left, image.top, picture.width, picture.height, image.interlaced,
                           local ? table.get() : nullptr),
          gif);
    std::vector<GifPixelType> row(size_t(picture.width));
    // giflib writes the lines as they come and only records the interlace flag, so the rows must
    // already be in the order of the passes.
    for (int y : RowOrder(picture.height, image.interlaced)) {
        for (int x = 0; x < picture.width; ++x) row[size_t(x)] = palette.IndexOf(picture.at(x, y));
        Check(EGifPutLine(gif, row.data(), picture.width), gif);
    }
}

}  // namespace

std::string GifFile(const std::vector<GifImage>& images, const GifOptions& options) {
    if (images.empty()) throw std::invalid_argument("a GIF of no images");
    Palette global;
    // One table must hold the colours of all images together: two images of 200 different colours
    // each fail here but pass with localTables. With localTables this palette stays empty and is
    // not written.
    if (!options.localTables)
        for (const GifImage& image : images) global.Add(image);
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* file, const GifByteType* data, int size) {
            // A lambda that captures nothing is needed for giflib's function pointer, so the
            // string travels as UserData. Returning the full size reports success.
            static_cast<std::string*>(file->UserData)->append(reinterpret_cast<const char*>(data), size_t(size));
            return size;
        },
        &error);
    if (!gif) throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
    try {
        // The version is written along with the screen descriptor, so it must be set first; the
        // extensions belong to GIF89a.
        EGifSetGifVersion(gif, true);
        auto table = global.Table();
        Check(EGifPutScreenDesc(gif, options.screenWidth ? options.screenWidth : images[0].picture.width,
                                options.screenHeight ? options.screenHeight : images[0].picture.height, 8, 0,
                                options.localTables ? nullptr : table.get()),
              gif);
        const bool animated = images.size() > 1;
        if (animated) PutLooping(gif);
        for (const GifImage& image : images) {
            Palette local;
            if (options.localTables) local.Add(image);
            PutImage(gif, image, options.localTables ? local : global, animated, options.localTables);
        }
    } catch (...) {
        // Looking up or adding a colour can throw midway as well as giflib; closing here frees the
        // encoder before the exception goes on.
        EGifCloseFile(gif, &error);
        throw;
    }
    // The close writes the file's trailer and so can fail too. It also frees gif, which is why the
    // error comes through a variable and not through Check.
    if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
    return out;
}

}  // namespace testpictures
