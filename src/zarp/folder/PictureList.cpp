/*
 * Numbers names from 0 in order of first adding, with an open-addressed hash table leading through
 * the offsets to the text in the arena.
 */
#include "zarp/folder/PictureList.h"

#include <cstring>

#include "rtl/Fnv1a.h"

namespace saver {

// The view lasts only until the next Add, which may move the arena.
std::string_view PictureList::Name(uint32_t index) const {
    const char* start = arena_.data() + offsets_.at(index);
    return std::string_view(start, std::strlen(start));
}

// The mask needs a power-of-two size, and the loop ends for an absent name only at a free slot.
size_t PictureList::Slot(std::string_view name) const {
    const size_t mask = table_.size() - 1;
    for (size_t slot = rtl::Fnv1a(name) & mask;; slot = (slot + 1) & mask)
        if (table_[slot] == 0 || Name(table_[slot] - 1) == name) return slot;
}

std::optional<uint32_t> PictureList::Find(std::string_view name) const {
    if (table_.empty()) return std::nullopt;
    const uint32_t entry = table_[Slot(name)];
    if (entry == 0) return std::nullopt;
    return entry - 1;
}

// The table is kept at most half full, so that a search ends soon.
void PictureList::Grow() {
    table_.assign(table_.empty() ? 64 : table_.size() * 2, 0);
    for (uint32_t index = 0; index < Size(); ++index) table_[Slot(Name(index))] = index + 1;
}

uint32_t PictureList::Add(std::string_view name) {
    // Grown before Slot is asked, as growing moves entries: with 32 names held, the next Add makes
    // 66 > 64, so 128 slots.
    if ((Size() + 1) * 2 > table_.size()) Grow();
    const size_t slot = Slot(name);
    if (table_[slot] != 0) return table_[slot] - 1;
    const uint32_t index = Size();
    offsets_.push_back(uint32_t(arena_.size()));
    arena_.append(name);
    arena_.push_back('\0');
    table_[slot] = index + 1;
    return index;
}

}  // namespace saver
