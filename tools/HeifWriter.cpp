/*
 * Codes pictures with libheif and rebuilds the files box by box. Each image is copied onto a
 * canvas of even sides and encoded into a file held in memory, which is parsed into a
 * HeifStructure, given its crop, colour, rotation, mirror and Exif entries, and assembled again.
 * Written runs that path for a single image; HeicGridFile encodes tile after tile and gathers the
 * coded items under a grid item it makes itself. AddOptions works on whatever item is primary, so
 * that item must be in the structure first. HeifShown applies the same rotation and mirror to
 * plain pixels.
 */
#include "tools/HeifWriter.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "tools/HeifBoxes.h"
#include "tools/JpegWriter.h"

namespace testpictures {

namespace {

void Check(heif_error error) {
    if (error.code != heif_error_Ok) throw std::runtime_error(std::string("libheif: ") + error.message);
}

// The free function is a template argument, so the deleter holds no state. Image names a const
// type because heif_image_release takes a const pointer.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Context = std::unique_ptr<heif_context, Freer<heif_context, heif_context_free>>;
using Encoder = std::unique_ptr<heif_encoder, Freer<heif_encoder, heif_encoder_release>>;
using Image = std::unique_ptr<heif_image, Freer<const heif_image, heif_image_release>>;

// 4:2:0 chroma halves both sides: a picture of an odd side is coded with
// its last column or row repeated, and cropped by a clap box.
int Even(int side) { return side + side % 2; }

// A libheif image of the picture's size made even, of interleaved pixels
// of that layout, and the plane to fill: its first byte and the bytes from
// one row to the next.
struct Canvas {
    Image image;
    uint8_t* row0;
    // May be more than the width times the bytes of a pixel, since libheif can pad its rows; hence
    // rows are reached through Row.
    int stride;
    uint8_t* Row(int y) const { return row0 + size_t(y) * size_t(stride); }
};

Canvas CanvasOf(int width, int height, heif_chroma layout, int bitDepth) {
    heif_image* image = nullptr;
    Check(heif_image_create(Even(width), Even(height), heif_colorspace_RGB, layout, &image));
    // Owned before the next Check, so that a failure to add the plane still frees the image.
    Canvas canvas{Image(image), nullptr, 0};
    Check(heif_image_add_plane(image, heif_channel_interleaved, Even(width), Even(height), bitDepth));
    canvas.row0 = heif_image_get_plane(image, heif_channel_interleaved, &canvas.stride);
    return canvas;
}

// Calls put(x, y, x', y') for each pixel (x, y) of the even-sided canvas
// with the picture's pixel (x', y') that it shows.
template <class Put>
void ForEachPixel(int width, int height, Put put) {
    // With a width of 5 the canvas is 6 wide, and x = 5 reads the picture's column min(5, 4) = 4
    // again.
    for (int y = 0; y < Even(height); ++y)
        for (int x = 0; x < Even(width); ++x) put(x, y, std::min(x, width - 1), std::min(y, height - 1));
}

Image Rgb8(const vcl::Raster& picture, const std::vector<uint8_t>& alpha) {
    const int channels = alpha.empty() ? 3 : 4;
    // The alpha is indexed below by the picture's own rows and width, so it needs exactly one byte
    // for each pixel.
    if (!alpha.empty() && alpha.size() != picture.pixels.size())
        throw std::invalid_argument("alpha plane of another size");
    Canvas canvas = CanvasOf(picture.width, picture.height,
                             alpha.empty() ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA, 8);
    ForEachPixel(picture.width, picture.height, [&](int x, int y, int fromX, int fromY) {
        uint8_t* p = canvas.Row(y) + x * channels;
        const uint32_t word = picture.at(fromX, fromY);
        // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8040 gives 255, 128, 64.
        // The top byte is ignored.
        p[0] = uint8_t(word >> 16), p[1] = uint8_t(word >> 8), p[2] = uint8_t(word);
        if (channels == 4) p[3] = alpha[size_t(fromY) * size_t(picture.width) + size_t(fromX)];
    });
    // A member of a local is not moved of its own accord, and an Image cannot be copied.
    return std::move(canvas.image);
}

Image Rgb10(const DeepPicture& picture) {
    Canvas canvas = CanvasOf(picture.width, picture.height, heif_chroma_interleaved_RRGGBB_LE, 10);
    ForEachPixel(picture.width, picture.height, [&](int x, int y, int fromX, int fromY) {
        for (int c = 0; c < 3; ++c) {
            // Scales with rounding to the nearest: 65535 gives 1023 and 32768 gives 512. The
            // largest product, about 67 million, fits in 32 bits.
            const uint32_t sample = (uint32_t(picture.at(fromX, fromY, c)) * 1023 + 32767) / 65535;
            uint8_t* p = canvas.Row(y) + (x * 3 + c) * 2;
            // Low byte first, as the LE layout asks; the ten bits fill the low end of each
            // two-byte sample.
            p[0] = uint8_t(sample), p[1] = uint8_t(sample >> 8);
        }
    });
    return std::move(canvas.image);
}

// The file that libheif writes of the image alone, chroma 4:2:0.
std::string CodedByLibheif(const Image& image, heif_compression_format format, const HeifOptions& options) {
    Context context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(context.get(), format, &encoder));
    // Releases the encoder even when a Check below throws, and before the context, being declared
    // after it.
    Encoder held(encoder);
    Check(heif_encoder_set_lossy_quality(encoder, options.quality));
    Check(heif_encoder_set_parameter(encoder, "chroma", "420"));
    // Each encoder has parameter names of its own, so the speed setting has to be chosen by
    // format; an unknown name would come back as an error.
    if (format == heif_compression_AV1) Check(heif_encoder_set_parameter(encoder, "speed", "8"));
    if (format == heif_compression_HEVC) Check(heif_encoder_set_parameter(encoder, "preset", "ultrafast"));
    Check(heif_context_encode_image(context.get(), image.get(), encoder, nullptr, nullptr));
    std::string file;
    // The lambda captures nothing, so that it converts to the C function pointer; the string
    // reaches it as the last argument of heif_context_write. Appending keeps the file whole
    // however many pieces it arrives in.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                           static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    Check(heif_context_write(context.get(), &writer, &file));
    return file;
}

// The four-letter colour type directly follows the eight-byte header, which is where PutColour
// compares it.
std::string ColourBox(const std::string& type, const std::string& content) { return Box("colr", type + content); }

std::string NclxBox(const Nclx& nclx) {
    std::string content;
    PutBigEndian(content, nclx.primaries, 2);
    PutBigEndian(content, nclx.transfer, 2);
    PutBigEndian(content, 6, 2);  // the matrix, BT.601
    content += char(0x80);  // full range
    return ColourBox("nclx", content);
}

// The item's colr box of that colour type replaced by `box`.
void PutColour(HeifItem& item, const std::string& box) {
    // Only a colr box of the same colour type goes: an nclx box replaces libheif's nclx but leaves
    // a prof box standing, and the reverse.
    std::erase_if(item.properties, [&](const HeifProperty& p) {
        return p.Type() == "colr" && p.box.compare(8, 4, box, 8, 4) == 0;
    });
    Associate(item, {box, false});
}

// The item's data is a four-byte offset followed by the Exif bytes, and the cdsc reference runs
// from the Exif item to the image it describes. The id is picked before the item is added.
void AddExif(HeifStructure& structure, int orientation) {
    HeifItem exif;
    exif.id = structure.UnusedId();
    exif.type = "Exif";
    PutBigEndian(exif.data, 6, 4);  // where the TIFF header starts, past "Exif\0\0"
    exif.data += tools::OrientationExif(orientation);
    structure.items.push_back(exif);
    structure.references.push_back({"cdsc", exif.id, {structure.primary}});
}

int QuarterTurns(int rotation) {
    // The sign needs its own test, since -90 % 90 is 0 too. The result is what the irot box
    // stores: 270 gives 3.
    if (rotation % 90 != 0 || rotation < 0 || rotation > 270) throw std::invalid_argument("irot: 0, 90, 180 or 270");
    return rotation / 90;
}

// Associates the transformative property with the primary image and with
// its auxiliary images (its alpha), which are to be turned alike: libheif
// drops an alpha plane that does not fit the turned picture.
void Transform(HeifStructure& structure, const std::string& box) {
    // An auxiliary image counts only if the primary is the sole target of its auxl reference.
    std::vector<uint32_t> items{structure.primary};
    for (const HeifReference& reference : structure.references)
        if (reference.type == "auxl" && reference.to == std::vector{structure.primary}) items.push_back(reference.from);
    // Marked essential: a reader that does not know the property must not show the item as if it
    // were upright or uncropped.
    for (uint32_t id : items) Associate(structure.Item(id), {box, true});
}

void AddOptions(HeifStructure& structure, const HeifOptions& options) {
    HeifItem& primary = structure.Primary();
    if (options.nclx) PutColour(primary, NclxBox(*options.nclx));
    if (!options.iccProfile.empty()) PutColour(primary, ColourBox("prof", options.iccProfile));
    if (options.rotation) Transform(structure, Box("irot", std::string(1, char(QuarterTurns(options.rotation)))));
    if (options.mirror != Mirror::Unmirrored)
        Transform(structure, Box("imir", std::string(1, char(options.mirror == Mirror::LeftRight ? 1 : 0))));
    // Kept last because it appends to the items, which may move them and leave `primary` dangling.
    if (options.exifOrientation) AddExif(structure, options.exifOrientation);
}

// The clap box that crops a coded picture of even sides to width x height,
// its top left corner kept: the offsets of the centre are -1/2 for an odd side.
std::string CleanAperture(int width, int height) {
    std::string content;
    // Four fractions: width, height, then the two offsets. For 5 x 4 they are 5/1, 4/1, -1/2, 0/2:
    // in the coded 6 x 4 the crop's centre is at column 2.5 - 0.5 = 2, so it spans columns 0 to 4.
    for (int64_t value : {width, 1, height, 1, -(width % 2), 2, -(height % 2), 2})
        PutBigEndian(content, uint64_t(value), 4);
    return Box("clap", content);
}

// Takes the picture's real width and height, because the image has already been made even and no
// longer tells whether a side was odd.
std::string Written(const Image& image, int width, int height, heif_compression_format format,
                    const HeifOptions& options) {
    HeifStructure structure = ParseHeif(CodedByLibheif(image, format, options));
    if (width % 2 || height % 2) Transform(structure, CleanAperture(width, height));
    AddOptions(structure, options);
    return Assemble(structure);
}

// The tileSize x tileSize part of the picture at (left, top), its pixels
// beyond the picture's edge repeating the edge's.
vcl::Raster TileAt(const vcl::Raster& picture, int left, int top, int tileSize) {
    // For a picture 600 wide and tiles of 512, the second tile has columns 512 to 599 and then
    // repeats column 599 for its last 424.
    vcl::Raster tile(tileSize, tileSize);
    for (int y = 0; y < tileSize; ++y)
        for (int x = 0; x < tileSize; ++x)
            tile.at(x, y) = picture.at(std::min(left + x, picture.width - 1), std::min(top + y, picture.height - 1));
    return tile;
}

// The grid item's data: the rows and columns of tiles and the picture's
// size, which crops them.
std::string GridDescriptor(int rows, int columns, int width, int height) {
    const bool wide = width > 0xFFFF || height > 0xFFFF;
    // Rows and columns are stored less one in a byte each, which is why HeicGridFile stops at 256.
    // The second byte tells whether the sizes take four bytes or two, so the data is 12 or 8 bytes
    // long.
    std::string data{char(0), char(wide ? 1 : 0), char(rows - 1), char(columns - 1)};
    PutBigEndian(data, uint32_t(width), wide ? 4 : 2);
    PutBigEndian(data, uint32_t(height), wide ? 4 : 2);
    return data;
}

std::string Ispe(int width, int height) {
    std::string size;
    PutBigEndian(size, uint32_t(width), 4);
    PutBigEndian(size, uint32_t(height), 4);
    return FullBox("ispe", 0, 0, size);
}

vcl::Raster Rotated(const vcl::Raster& picture, int quarterTurnsAnticlockwise) {
    vcl::Raster turned = picture;
    for (int turn = 0; turn < quarterTurnsAnticlockwise; ++turn) {
        const vcl::Raster before = turned;
        turned = vcl::Raster(before.height, before.width);
        // One quarter turn sends (x, y) to (y, width - 1 - x): in a 3 x 2 picture the top right
        // (2, 0) becomes the top left (0, 0).
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x) turned.at(y, before.width - 1 - x) = before.at(x, y);
    }
    return turned;
}

vcl::Raster Mirrored(const vcl::Raster& picture, Mirror mirror) {
    vcl::Raster mirrored(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            mirrored.at(mirror == Mirror::LeftRight ? picture.width - 1 - x : x,
                        mirror == Mirror::TopBottom ? picture.height - 1 - y : y) = picture.at(x, y);
    return mirrored;
}

}  // namespace

std::string HeicFile(const vcl::Raster& picture, const HeifOptions& options) {
    return Written(Rgb8(picture, {}), picture.width, picture.height, heif_compression_HEVC, options);
}

std::string Heic10File(const DeepPicture& picture, const HeifOptions& options) {
    return Written(Rgb10(picture), picture.width, picture.height, heif_compression_HEVC, options);
}

std::string AvifFile(const vcl::Raster& picture, const std::vector<uint8_t>& alpha, const HeifOptions& options) {
    return Written(Rgb8(picture, alpha), picture.width, picture.height, heif_compression_AV1, options);
}

std::string HeicGridFile(const vcl::Raster& picture, const HeifOptions& options, int tileSize) {
    if (tileSize < 16 || tileSize % 2 || picture.empty())
        throw std::invalid_argument("tiles of an even side of 16 pixels or more, of a picture");
    // Rounded up, so that a part tile counts: 600 x 400 in tiles of 512 makes 2 columns and 1 row.
    const int columns = (picture.width + tileSize - 1) / tileSize, rows = (picture.height + tileSize - 1) / tileSize;
    if (columns > 256 || rows > 256) throw std::invalid_argument("a grid of at most 256 x 256 tiles");
    HeifStructure structure{"heic", {"mif1", "heic"}, 1, {}, {}};
    // The grid has id 1, the structure's primary, so AddOptions puts the properties on the whole
    // picture and not on the tiles.
    HeifItem grid{1, "grid", false, {{Ispe(picture.width, picture.height), false}},
                  GridDescriptor(rows, columns, picture.width, picture.height), true};
    HeifReference tiles{"dimg", grid.id, {}};
    structure.items.push_back(grid);
    // Row by row from the left: readers place the tiles by their order in the dimg reference.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const Image image = Rgb8(TileAt(picture, column * tileSize, row * tileSize, tileSize), {});
            HeifStructure coded = ParseHeif(CodedByLibheif(image, heif_compression_HEVC, options));
            // Copies the coded data with its properties, the decoder configuration among them; the
            // rest of the one-tile file is dropped.
            HeifItem tile = coded.Primary();
            if (tile.type != "hvc1") throw std::runtime_error("libheif wrote a tile as " + tile.type);
            // Asked for anew after the previous tile was added, or two tiles would share an id.
            tile.id = structure.UnusedId();
            tile.hidden = true;
            tiles.to.push_back(tile.id);
            structure.items.push_back(tile);
        }
    structure.references.push_back(tiles);
    AddOptions(structure, options);
    return Assemble(structure);
}

vcl::Raster HeifShown(const vcl::Raster& stored, const HeifOptions& options) {
    // Rotation comes first, as the two do not commute: a quarter turn and a mirror swapped give a
    // different picture.
    const vcl::Raster turned = Rotated(stored, QuarterTurns(options.rotation));
    return options.mirror == Mirror::Unmirrored ? turned : Mirrored(turned, options.mirror);
}

}  // namespace testpictures
