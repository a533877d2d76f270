// How the readers of the formats beyond JPEG and PNG (vcl/PictureReaders.h)
// refuse a file: EInvalidGraphic in the format's words, the detail saying
// what is wrong.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

// "<format> image is not valid".
[[noreturn]] void RaiseNotValid(const char* format, std::string detail);
// Refuses a picture of no pixels as not valid, and one of a side over
// MaxPictureSide or of more than MaxPicturePixels as "<format> image is too
// large", before anything is allocated for its pixels.
void CheckPictureSize(const char* format, int64_t width, int64_t height);

}  // namespace vcl
