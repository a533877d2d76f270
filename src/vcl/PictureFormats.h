// The picture formats that the readers know: the one table from what a
// file's first bytes hold, and from its name's extension, to the reader
// class that reads it. A format is a reader class (TEncodedImage) with its
// signature test, and a row here.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vcl/Graphics.h"

namespace vcl {

struct PictureFormat {
    const char* name;
    const char* extensions;                // lower case, without dots, space-separated
    bool (*holds)(std::string_view head);  // whether a file starting with these bytes is of the format
    std::unique_ptr<TEncodedImage> (*make)();
};

std::span<const PictureFormat> PictureFormats();

// The format that the extension of the name names, in any case; none for
// an extension of no format.
const PictureFormat* FormatOfName(const std::string& name);
// The format that a file's bytes are of; none when they are of no format
// known.
const PictureFormat* FormatOfContent(std::string_view bytes);

}  // namespace vcl
