// The one thing read from a picture file's Exif data: how the picture is
// turned (the Orientation tag of its first image directory). A JPEG file
// holds the data in an APP1 segment behind a signature, a PNG file in its
// eXIf chunk as it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcl {

// True when an APP1 segment's content (what follows its length) is Exif data.
bool IsExifSegment(const uint8_t* data, size_t size);

// The Orientation tag (1..8) of Exif data held in an APP1 segment's `size`
// bytes of content; 1 (upright as stored) when the tag is missing, damaged,
// or out of range. Reads nothing outside the segment.
int ExifOrientation(const uint8_t* data, size_t size);
// The same of Exif data without the signature: the TIFF structure alone.
int TiffOrientation(const uint8_t* data, size_t size);

}  // namespace vcl
