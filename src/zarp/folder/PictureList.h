// The pictures of a folder, each named by its path below the folder ("/"
// between folders, whatever the platform), held compactly: every name in
// one arena of bytes, an offset each, and a table of indices to find a
// name again. A hundred thousand names take a few megabytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace saver {

class PictureList {
public:
    // Adds name unless it is there already; its index either way.
    uint32_t Add(std::string_view name);
    std::optional<uint32_t> Find(std::string_view name) const;
    std::string_view Name(uint32_t index) const;
    uint32_t Size() const { return uint32_t(offsets_.size()); }

private:
    void Grow();
    size_t Slot(std::string_view name) const;  // where name is, or the free slot it would take

    std::string arena_;              // the names, each ended by a NUL
    std::vector<uint32_t> offsets_;  // where each name starts in the arena
    std::vector<uint32_t> table_;    // index + 1 of the name hashed there; 0: free
};

}  // namespace saver
