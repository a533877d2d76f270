#include "zarp/folder/Deck.h"

#include <cinttypes>
#include <cstdio>

#include "rtl/Fnv1a.h"
#include "vcl/SystemServices.h"

namespace saver {

namespace {

constexpr size_t MaxLogBytes = size_t(64) << 20;
constexpr const char* DeckWord = "zarp deck ";
constexpr const char* IdWord = "id ";
constexpr const char* FolderWord = "folder ";
constexpr const char* LastWord = "last ";
constexpr const char* AgainWord = "/again ";

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// The next line of text from at, without its line break; none for a torn
// line at the end.
std::optional<std::string> LineAt(const std::string& text, size_t& at) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

bool StartsWith(const std::string& text, const char* word) { return text.rfind(word, 0) == 0; }

// The log's file lock, held for one deal; none for a deck without a log.
class Locked {
public:
    explicit Locked(const std::string& logPath)
        : lock_(logPath.empty() ? vcl::HANDLE{} : vcl::services().LockFile(logPath + ".lock")) {}
    ~Locked() {
        if (lock_) vcl::services().UnlockFile(lock_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    vcl::HANDLE lock_;
};

}  // namespace

bool IsCardLine(const std::string& line) {
    if (line.empty() || line[0] == '/' || line[0] == '\\') return false;
    if (line.size() >= 2 && line[1] == ':') return false;  // a drive
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find_first_of("/\\", start);
        if (end == std::string::npos) end = line.size();
        const std::string part = line.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

Deck::Deck(const std::string& folder) : folder_(folder) {
    const std::string cache = vcl::services().CacheFolder();
    if (!cache.empty())
        logPath_ = cache + vcl::services().PathDelimiter() + "deck-" + Hex(rtl::Fnv1a(folder)) + ".txt";
}

std::optional<uint32_t> Deck::Deal(const PictureList& pictures, bool listingComplete, const std::string& onScreen) {
    if (pictures.Size() == 0) return std::nullopt;
    const Locked lock(logPath_);
    Sync(pictures);
    std::optional<uint32_t> card = Pick(pictures, onScreen);
    if (!card && listingComplete) {
        NewDeck(pictures, onScreen);
        card = Pick(pictures, onScreen);
    }
    if (card) Record(pictures, std::string(pictures.Name(*card)));
    return card;
}

// Nothing when the log holds another deck now: the card is in it as in
// any new deck.
void Deck::PutBack(const PictureList& pictures, uint32_t card) {
    const Locked lock(logPath_);
    const std::string dealtIn = head_;
    Sync(pictures);
    if (head_ != dealtIn || card >= dealt_.size() || !dealt_[card]) return;
    Record(pictures, AgainWord + std::string(pictures.Name(card)));
}

// What was appended since the last deal; the whole log when it is another
// deck's now, or when pictures were listed since it was last read whole
// (its earlier lines may name them).
void Deck::Sync(const PictureList& pictures) {
    dealt_.resize(pictures.Size(), false);
    if (logPath_.empty()) return;
    std::string head;
    const bool sameDeck = !head_.empty() && vcl::services().ReadFilePart(logPath_, 0, head_.size(), head) &&
                          head == head_;
    if (!sameDeck || syncedListing_ != pictures.Size()) {
        if (!ReadWhole(pictures)) NewDeck(pictures);
        return;
    }
    std::string text;
    if (!vcl::services().ReadFilePart(logPath_, readTo_, MaxLogBytes, text)) return;
    TakeLines(pictures, text, 0);
}

bool Deck::ReadWhole(const PictureList& pictures) {
    std::string text;
    if (!vcl::services().ReadFilePart(logPath_, 0, MaxLogBytes, text)) return false;
    size_t at = 0;
    const auto deck = LineAt(text, at), id = LineAt(text, at), folder = LineAt(text, at), last = LineAt(text, at);
    if (!last || !StartsWith(*deck, DeckWord) || !StartsWith(*id, IdWord) || *folder != FolderWord + folder_ ||
        !StartsWith(*last, LastWord))
        return false;
    uint64_t number = 0;
    if (std::sscanf(deck->c_str() + std::string(DeckWord).size(), "%" SCNu64, &number) != 1) return false;
    number_ = number;
    head_ = text.substr(0, at);
    lastOfPrevious_ = last->substr(std::string(LastWord).size());
    dealt_.assign(pictures.Size(), false);
    cards_ = 0;
    lastCard_.clear();
    readTo_ = 0;
    syncedListing_ = pictures.Size();
    TakeLines(pictures, text, at);
    return true;
}

void Deck::TakeLines(const PictureList& pictures, const std::string& text, size_t from) {
    dealt_.resize(pictures.Size(), false);
    size_t at = from;
    while (const std::optional<std::string> line = LineAt(text, at)) Take(pictures, *line);
    readTo_ += at;
    endsWithLine_ = at == text.size();
}

// A new log, in place of the last one whatever it held; its "last" is the
// picture on the screen, where there is one.
void Deck::NewDeck(const PictureList& pictures, const std::string& onScreen) {
    number_ = number_ + 1;
    lastOfPrevious_ = onScreen.empty() ? lastCard_ : onScreen;
    head_ = DeckWord + std::to_string(number_) + "\n" + IdWord + Hex(vcl::services().Random()) + "\n" +
            FolderWord + folder_ + "\n" + LastWord + lastOfPrevious_ + "\n";
    dealt_.assign(pictures.Size(), false);
    cards_ = 0;
    lastCard_.clear();
    readTo_ = head_.size();
    endsWithLine_ = true;
    syncedListing_ = pictures.Size();
    if (!logPath_.empty()) vcl::services().ReplaceFile(logPath_, head_);
}

// A picture at random among those not dealt; the first card of a deck is
// neither the last of the deck before nor the one on the screen, unless
// nothing else is left.
std::optional<uint32_t> Deck::Pick(const PictureList& pictures, const std::string& onScreen) {
    constexpr uint32_t None = UINT32_MAX;
    uint32_t last = None, shown = None;
    if (cards_ == 0) {
        last = pictures.Find(lastOfPrevious_).value_or(None);
        shown = pictures.Find(onScreen).value_or(None);
    }
    auto open = [&](uint32_t i) { return !dealt_[i] && i != last && i != shown; };
    uint32_t left = 0;
    for (uint32_t i = 0; i < pictures.Size(); ++i) left += open(i);
    if (left == 0) {
        if (last == None && shown == None) return std::nullopt;
        last = shown = None;
        for (uint32_t i = 0; i < pictures.Size(); ++i) left += open(i);
        if (left == 0) return std::nullopt;
    }
    uint64_t pick = vcl::services().Random() % left;
    for (uint32_t i = 0; i < pictures.Size(); ++i)
        if (open(i) && pick-- == 0) return i;
    return std::nullopt;
}

// One line of the log, in its order: a card dealt, or one put back
// (unless it was not dealt in this deck); any other line deals nothing.
void Deck::Take(const PictureList& pictures, const std::string& line) {
    if (IsCardLine(line)) {
        ++cards_;
        lastCard_ = line;
        if (const std::optional<uint32_t> index = pictures.Find(line)) dealt_[*index] = true;
    } else if (StartsWith(line, AgainWord)) {
        const std::optional<uint32_t> index = pictures.Find(line.substr(std::string(AgainWord).size()));
        if (!index || !dealt_[*index]) return;
        dealt_[*index] = false;
        --cards_;
    }
}

// The line in the log, which this deck reads back at its next read as any
// show's line; where the log cannot take it, in this deck at once.
void Deck::Record(const PictureList& pictures, const std::string& line) {
    if (logPath_.empty() || !vcl::services().AppendToFile(logPath_, (endsWithLine_ ? "" : "\n") + line + "\n"))
        return Take(pictures, line);
    endsWithLine_ = true;
}

}  // namespace saver
