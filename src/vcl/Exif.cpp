#include "vcl/Exif.h"

#include <cstring>

namespace vcl {

namespace {

constexpr uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kSignatureSize = sizeof kSignature;
constexpr uint16_t kTiffMagic = 42;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kEntrySize = 12;

// The TIFF structure that follows the signature, in either byte order.
// Every read is checked against its size; a read that does not fit gives false.
class Tiff {
public:
    Tiff(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ReadByteOrder() {
        if (size_ < 2) return false;
        if (data_[0] == 'I' && data_[1] == 'I') bigEndian_ = false;
        else if (data_[0] == 'M' && data_[1] == 'M') bigEndian_ = true;
        else return false;
        return true;
    }
    bool U16(uint64_t at, uint16_t& value) const {
        if (at > size_ || size_ - at < 2) return false;
        const uint8_t* p = data_ + at;
        value = bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
        return true;
    }
    bool U32(uint64_t at, uint32_t& value) const {
        uint16_t first = 0, second = 0;
        if (!U16(at, first) || !U16(at + 2, second)) return false;
        value = bigEndian_ ? uint32_t(first) << 16 | second : uint32_t(second) << 16 | first;
        return true;
    }
    size_t Size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    bool bigEndian_ = false;
};

// The Orientation value of the first image directory; 0 when there is none
// or the structure around it is damaged.
int OrientationValue(const Tiff& tiff) {
    uint16_t magic = 0, count = 0;
    uint32_t directory = 0;
    if (!tiff.U16(2, magic) || magic != kTiffMagic || !tiff.U32(4, directory)) return 0;
    if (!tiff.U16(directory, count)) return 0;
    const uint64_t entries = uint64_t(directory) + 2;
    if (entries + uint64_t(count) * kEntrySize > tiff.Size()) return 0;  // the directory must lie whole inside
    for (uint64_t entry = entries; entry < entries + uint64_t(count) * kEntrySize; entry += kEntrySize) {
        uint16_t tag = 0, type = 0, value = 0;
        uint32_t values = 0;
        tiff.U16(entry, tag);
        if (tag != kOrientationTag) continue;
        tiff.U16(entry + 2, type);
        tiff.U32(entry + 4, values);
        if (type != kShortType || values != 1) return 0;
        tiff.U16(entry + 8, value);  // one SHORT sits at the start of the value field
        return value;
    }
    return 0;
}

}  // namespace

bool IsExifSegment(const uint8_t* data, size_t size) {
    return size >= kSignatureSize && std::memcmp(data, kSignature, kSignatureSize) == 0;
}

int ExifOrientation(const uint8_t* data, size_t size) {
    if (!IsExifSegment(data, size)) return 1;
    return TiffOrientation(data + kSignatureSize, size - kSignatureSize);
}

int TiffOrientation(const uint8_t* data, size_t size) {
    Tiff tiff(data, size);
    if (!tiff.ReadByteOrder()) return 1;
    const int value = OrientationValue(tiff);
    return value >= 1 && value <= 8 ? value : 1;
}

}  // namespace vcl
