// Where a decoder's rows go, for the readers that decode a picture top down
// in its stored frame. A sink is told Start(width, height,
// orientation) with the stored frame's size and the turn from it to the
// upright picture; rows above FirstRow() go to Skip() unmade, and for each
// row y after them, Row(y) gives where its pixels go and Done(y) takes them,
// until Complete(); rows from EndRow() on are never needed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/Orientation.h"
#include "vcl/Resampler.h"
#include "vcl/Surface.h"

namespace vcl {

// The whole picture, upright.
struct WholePicture {
    UprightRaster picture;
    int height = 0;
    void Start(int width, int h, Orientation orientation) {
        picture = UprightRaster(orientation, width, h);
        height = h;
    }
    int FirstRow() const { return 0; }
    int EndRow() const { return height; }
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
    int EndRow() const { return part.Bottom; }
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
    int EndRow() const { return resampler->SourceArea().Bottom; }
    void Skip(int count) { resampler->Skip(count); }
    bool Complete() const { return resampler->Complete(); }
    uint32_t* Row(int) { return resampler->NextRow(); }
    void Done(int) { resampler->Push(); }
};

// The pixels of a picture of sourceWidth x sourceHeight in its stored frame
// that PartFromRows reads to make `part` of it drawn w x h upright.
inline TRect SourceAreaOf(Orientation orientation, int sourceWidth, int sourceHeight, int w, int h,
                          const TRect& part) {
    const int storedW = orientation.transposed ? h : w, storedH = orientation.transposed ? w : h;
    const TRect storedPart = StoredPart(orientation, w, h, part);
    if (sourceWidth == storedW && sourceHeight == storedH) return storedPart;
    return RowResampler(sourceWidth, sourceHeight, storedW, storedH, storedPart, orientation).SourceArea();
}

// `part` (inside 0,0,w,h) of the upright picture drawn w x h, made from a
// picture decoded in its stored frame at sourceWidth x sourceHeight by
// decodeRows(sink): the rows of the part are kept as they are when no
// resampling is needed, and otherwise resampled as they come.
template <class DecodeRows>
Raster PartFromRows(Orientation orientation, int sourceWidth, int sourceHeight, int w, int h, const TRect& part,
                    DecodeRows decodeRows) {
    const int storedW = orientation.transposed ? h : w, storedH = orientation.transposed ? w : h;
    const TRect storedPart = StoredPart(orientation, w, h, part);
    if (sourceWidth == storedW && sourceHeight == storedH) {
        CroppedPicture sink{storedPart, {}, {}, 0};
        decodeRows(sink);
        return sink.picture.Take();
    }
    ResampledPicture sink{storedW, storedH, storedPart, nullptr};
    decodeRows(sink);
    return sink.resampler->Finish();
}

// The same of a picture held decoded whole in its stored frame, width x
// height, each of whose rows makeRow(y, out) puts into `width` words when
// the part needs it.
template <class MakeRow>
Raster PartFromDecoded(Orientation orientation, int width, int height, int w, int h, const TRect& part,
                       MakeRow makeRow) {
    return PartFromRows(orientation, width, height, w, h, part, [&](auto& sink) {
        sink.Start(width, height, orientation);
        const int first = std::clamp(sink.FirstRow(), 0, height);
        sink.Skip(first);
        for (int y = first; y < height && !sink.Complete(); ++y) {
            makeRow(y, sink.Row(y));
            sink.Done(y);
        }
    });
}

// The same of a picture held whole in its stored frame.
inline Raster PartOfStored(Orientation orientation, const Raster& stored, int w, int h, const TRect& part) {
    return PartFromDecoded(orientation, stored.width, stored.height, w, h, part, [&](int y, uint32_t* out) {
        std::copy_n(&stored.pixels[size_t(y) * size_t(stored.width)], stored.width, out);
    });
}

}  // namespace vcl
