// A folder's pictures dealt like a shuffled deck: each comes once before
// any comes again, and the next deck, in a new order, does not start with
// the last card of the one before. The deck lives in a log in the user's
// cache folder, one per folder, so that a show goes on where the last one
// stopped and two shows at once (one per monitor) deal from the same deck:
//
//   zarp deck N          the deck's number
//   id HEX               this deck's own, so that a new deck is seen as new
//   folder PATH          the folder, as the settings name it
//   last CARD            the last card of the deck before ("" for none)
//   CARD                 then one line per card dealt, its path below the
//   ...                  folder, "/" between folders
//   /again CARD          a card dealt but never shown, to come again in this
//                        deck (unless a later CARD line deals it again)
//
// A deal takes the lock beside the log, reads what was appended since the
// last one, picks a picture at random among those listed and not yet in
// the log, and appends it: one short line, in one write; so two shows never
// deal the same card while the deck holds others. A show that ends with a
// card dealt but not yet shown puts it back with an "/again" line, which a
// reader takes in the log's order and which no card line can be (a reader
// that does not know it passes over it). Once every listed picture is in
// the log, a new log takes its place (written beside it and renamed over
// it). Pictures added since the last deal are in the deck;
// removed ones are gone from it. A log that is torn or foreign is never
// trusted: a line naming a file the listing does not hold (outside the
// folder, "..", an absolute path) deals nothing, and a log whose head is not
// this folder's is replaced by a new deck.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/folder/PictureList.h"

namespace saver {

class Deck {
public:
    // The log of folder's deck in the cache folder; with no cache folder,
    // the deck is this show's alone.
    explicit Deck(const std::string& folder);

    // Deals the next card of the pictures listed so far: the log holds it
    // from now on. None when every one of them is in the log and the
    // listing goes on (the deck may not end before it is whole), or when
    // there is none at all. A new deck does not begin with the picture on
    // the screen ("" for none), nor with the one the deck before ended on.
    std::optional<uint32_t> Deal(const PictureList& pictures, bool listingComplete, const std::string& onScreen);
    // Puts back card, the last this deck dealt, never shown: it is to come
    // again, unless the log holds another deck by now.
    void PutBack(const PictureList& pictures, uint32_t card);

    const std::string& LogPath() const { return logPath_; }

private:
    void Sync(const PictureList& pictures);
    bool ReadWhole(const PictureList& pictures);
    void TakeLines(const PictureList& pictures, const std::string& text, size_t from);
    void NewDeck(const PictureList& pictures, const std::string& onScreen = "");
    std::optional<uint32_t> Pick(const PictureList& pictures, const std::string& onScreen);
    void Take(const PictureList& pictures, const std::string& line);
    void Record(const PictureList& pictures, const std::string& line);

    const std::string folder_;
    std::string logPath_;  // "" without a cache folder
    std::string head_;     // the log's head as last read or written
    uint64_t number_ = 0;
    std::string lastOfPrevious_;
    uint64_t readTo_ = 0;         // the log's bytes taken so far: whole lines
    bool endsWithLine_ = true;    // false: a torn line after readTo_
    uint32_t syncedListing_ = 0;  // pictures listed when the log was last read whole
    std::vector<bool> dealt_;
    uint32_t cards_ = 0;  // cards dealt in this deck and not put back
    std::string lastCard_;
};

// Whether a line of the log can name a picture below the folder at all.
bool IsCardLine(const std::string& line);

}  // namespace saver
