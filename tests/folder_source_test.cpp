// The user's folder of pictures on the headless machine: the walk through
// a real tree (links, loops, hidden, unreadable), the deck over several
// starts and two shows at once, a torn or foreign log, and the show with
// its fallbacks and its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FixturePictures.h"
#include "PngFiles.h"
#include "TestPictures.h"
#include "tools/BmpWriter.h"
#include "tools/GifWriter.h"
#include "tools/HeifWriter.h"
#include "tools/TiffWriter.h"
#include "tools/Truncated.h"
#include "tools/WebpWriter.h"
#include "backends/headless/Machine.h"
#include "vcl/Platform.h"
#include "vcl/System.h"
#include "zarp/folder/Deck.h"
#include "zarp/folder/FolderSource.h"
#include "zarp/folder/FolderWalk.h"
#include "zarp/folder/PictureList.h"
#include "zarp/program.h"
#include "zarp/saver.h"

namespace {

using headless::Machine;
using testpics::SolidJpeg;

const std::string Pictures = "C:\\Users\\user\\Pictures";
const std::string Key = "Software\\zarp";
// The head of a log written by hand: this folder's third deck.
const std::string ThirdDeckHead = "zarp deck 3\nid 00000000000000aa\nfolder " + Pictures + "\nlast \n";
const std::string DeckLog = "C:\\Users\\user\\AppData\\Local\\zarp\\deck-c38b3015c9f4720e.txt";

class OnAMachine : public ::testing::Test {
protected:
    void SetUp() override {
        machine.background = Machine::Background::AtOnce;
        machine.PutInPlace();
    }
    void TearDown() override { vcl::SetPlatform(nullptr, nullptr); }

    std::string At(const std::string& below) { return Pictures + "\\" + below; }

    // The pictures that a walk finds, by their paths below the folder.
    std::set<std::string> Walk(bool* rootRead = nullptr) {
        std::set<std::string> found;
        saver::PictureFolderWalk walk(Pictures);
        walk.Walk([&found](const std::string& picture) {
            EXPECT_TRUE(found.insert(picture).second) << picture << " found twice";
        });
        EXPECT_TRUE(walk.Done());
        if (rootRead) *rootRead = walk.RootRead();
        return found;
    }

    // Names files p000.jpg ... (empty: the deck never reads them).
    std::vector<std::string> ManyPictures(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%03d.jpg", i);
            names.push_back(name);
            machine.WriteFile(At(name), "");
        }
        return names;
    }

    // A card as the log names it: its path below the folder, "/" between
    // folders; "" for none.
    static std::string Below(const std::optional<std::string>& card) {
        if (!card) return "";
        std::string below = card->substr(Pictures.size() + 1);
        std::replace(below.begin(), below.end(), '\\', '/');
        return below;
    }

    // Cards dealt by a source, as the show takes them tick by tick.
    static std::vector<std::string> Deal(saver::FolderSource& source, int count) {
        std::vector<std::string> cards;
        for (int i = 0; i < count; ++i) {
            const std::optional<std::string> card = source.Upcoming();
            if (!card) {
                ADD_FAILURE() << "no card at " << i;
                break;
            }
            cards.push_back(Below(card));
            source.Next();
        }
        return cards;
    }

    // Deals as many cards as left holds: each of them once.
    static std::vector<std::string> DealsEachOnce(saver::FolderSource& source, const std::set<std::string>& left) {
        const std::vector<std::string> cards = Deal(source, int(left.size()));
        EXPECT_EQ(std::set<std::string>(cards.begin(), cards.end()), left);
        return cards;
    }

    std::string LogPath() { return saver::Deck(Pictures).LogPath(); }

    std::string Log() {
        std::string log;
        EXPECT_TRUE(machine.ReadHostFile(LogPath(), log));
        return log;
    }

    Machine machine;
};

// ---------------------------------------------------------------- the walk

using FolderWalk = OnAMachine;

// Windows hides by the attribute, not by a dot; a junction back up and a
// second way into a folder are read once; a folder that cannot be read and
// a link to nowhere are passed over.
TEST_F(FolderWalk, FindsEveryPictureOnceAndPassesOverWhatIsHiddenOrUnreadable) {
    for (const char* file : {"a.jpg", "b.PNG", "notes.txt", "c.jpeg", "Trip\\d.jpg", "Trip\\Day 2\\e.jfif",
                             "Trip\\hidden.jpg", "Hidden folder\\f.jpg", "Locked\\g.jpg", ".dot\\h.jpg",
                             "Trip\\.i.jpg", "Elsewhere\\j.jpg", "preview.bmp"})
        machine.WriteFile(At(file), "");
    machine.hidden = {At("Trip\\hidden.jpg"), At("Hidden folder")};
    machine.unreadable = {At("Locked")};
    machine.Link(At("Trip\\Back up"), Pictures);
    machine.Link(At("Trip\\Day 2\\Again"), At("Trip"));
    machine.Link(At("Shortcut"), At("Elsewhere"));
    machine.Link(At("Gone"), At("Nowhere"));
    machine.Link(At("k.jpg"), At("Elsewhere\\j.jpg"));

    const std::set<std::string> found = Walk();
    const std::set<std::string> seen(found.begin(), found.end());
    std::set<std::string> byFile;
    for (std::string picture : found) {
        if (picture.rfind("Shortcut/", 0) == 0) picture.replace(0, 8, "Elsewhere");
        byFile.insert(picture);
    }
    EXPECT_EQ(byFile, (std::set<std::string>{"a.jpg", "b.PNG", "c.jpeg", "Trip/d.jpg", "Trip/Day 2/e.jfif",
                                             ".dot/h.jpg", "Trip/.i.jpg", "Elsewhere/j.jpg", "k.jpg",
                                             "preview.bmp"}));
    EXPECT_EQ(found.size(), byFile.size()) << "Elsewhere, reached two ways, read once";
}

TEST_F(FolderWalk, AFolderThatCannotBeReadFindsNothing) {
    struct Case {
        const char* name;
        bool make, lock;
    };
    for (const Case& c : {Case{"missing", false, false}, Case{"unreadable", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.make) machine.WriteFile(At("a.jpg"), "");
        if (c.lock) machine.unreadable = {Pictures};
        bool rootRead = true;
        EXPECT_TRUE(Walk(&rootRead).empty());
        EXPECT_FALSE(rootRead);
    }
}

TEST(PictureList, KeepsEachNameOnceAndFindsItAgain) {
    saver::PictureList list;
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(list.Add("folder/" + std::to_string(i) + ".jpg"), uint32_t(i));
    EXPECT_EQ(list.Add("folder/7.jpg"), 7u);
    EXPECT_EQ(list.Size(), 1000u);
    EXPECT_EQ(list.Find("folder/999.jpg"), 999u);
    EXPECT_EQ(list.Find("folder/1000.jpg"), std::nullopt);
    EXPECT_EQ(list.Name(123), "folder/123.jpg");
}

// ---------------------------------------------------------------- the deck

using DeckOfPictures = OnAMachine;

// A log written by hand, and the cards still to come in its deck.
struct LoggedDeck {
    const char* name;
    std::string log;
    std::set<std::string> left;
};

// Stopping after 10 of 500 and starting again shows the 490 others first;
// then a new deck, which does not start with the last card.
TEST_F(DeckOfPictures, GoesOnWhereTheLastStartStoppedAndDealsEachOnceADeck) {
    const std::vector<std::string> all = ManyPictures(500);
    std::vector<std::string> first;
    {
        saver::FolderSource source(Pictures);
        first = Deal(source, 10);
    }
    saver::FolderSource again(Pictures);
    const std::vector<std::string> rest = Deal(again, 490);
    std::set<std::string> deck(first.begin(), first.end());
    deck.insert(rest.begin(), rest.end());
    EXPECT_EQ(deck, std::set<std::string>(all.begin(), all.end())) << "each of the 500 once";
    const std::vector<std::string> next = Deal(again, 500);
    EXPECT_NE(next.front(), rest.back());
    EXPECT_EQ(std::set<std::string>(next.begin(), next.end()).size(), 500u);
    EXPECT_NE(next, rest) << "a new order";
}

TEST_F(DeckOfPictures, PicturesAddedOrRemovedBetweenStartsJoinOrLeaveTheDeck) {
    ManyPictures(6);
    std::vector<std::string> first;
    {
        saver::FolderSource source(Pictures);
        first = Deal(source, 3);
    }
    std::set<std::string> left;
    for (const char* name : {"p000.jpg", "p001.jpg", "p002.jpg", "p003.jpg", "p004.jpg", "p005.jpg"})
        if (std::find(first.begin(), first.end(), name) == first.end()) left.insert(name);
    machine.RemoveFile(At(*left.begin()));
    left.erase(left.begin());
    machine.WriteFile(At("new\\q.jpg"), "");
    left.insert("new/q.jpg");
    saver::FolderSource source(Pictures);
    const std::vector<std::string> rest = Deal(source, 3);
    EXPECT_EQ(std::set<std::string>(rest.begin(), rest.end()), left);
}

// One show per monitor: both deal from one log and never the same card in
// a deck.
TEST_F(DeckOfPictures, TwoShowsDealFromOneDeckWithoutRepeats) {
    ManyPictures(40);
    saver::FolderSource left(Pictures), right(Pictures);
    std::set<std::string> dealt;
    for (int i = 0; i < 20; ++i)
        for (saver::FolderSource* source : {&left, &right})
            for (const std::string& card : Deal(*source, 1)) EXPECT_TRUE(dealt.insert(card).second) << card;
    EXPECT_EQ(dealt.size(), 40u);
    EXPECT_EQ(machine.locksHeld, 0);
}

// Each show deals its next card at the start of a tick, and takes it once
// the wipe has drawn; two shows at once, turn by turn, never deal the same
// card until the deck is used up, at their first picture as at a tick.
TEST_F(DeckOfPictures, TwoShowsDealingTurnByTurnNeverDealTheSameCardInADeck) {
    const std::vector<std::string> all = ManyPictures(4);
    saver::FolderSource left(Pictures), right(Pictures);
    std::vector<std::string> dealt{Below(left.First()), Below(right.First())};
    for (int tick = 0; tick < 9; ++tick) {
        dealt.push_back(Below(left.Upcoming()));
        dealt.push_back(Below(right.Upcoming()));
        left.Next();
        right.Next();
    }
    ASSERT_EQ(dealt.size(), 20u);
    for (size_t deck = 0; deck < 5; ++deck) {
        SCOPED_TRACE(deck);
        const std::set<std::string> cards(dealt.begin() + 4 * deck, dealt.begin() + 4 * deck + 4);
        EXPECT_EQ(cards, std::set<std::string>(all.begin(), all.end()));
    }
    EXPECT_EQ(machine.locksHeld, 0);
}

// A show that ends with a card dealt but not shown puts it back while the
// other goes on: the other deals it once, in the rest of this deck; and a
// start that reads the log after that finds the deck used up.
TEST_F(DeckOfPictures, ACardPutBackIsDealtAgainOnceInTheSameDeck) {
    const std::vector<std::string> all = ManyPictures(5);
    saver::FolderSource right(Pictures);
    std::string shown, putBack;
    {
        saver::FolderSource left(Pictures);
        shown = Below(left.First());
        putBack = Below(left.Upcoming());
        ASSERT_NE(putBack, "");
    }
    const std::vector<std::string> rest = Deal(right, 4);
    std::set<std::string> left(all.begin(), all.end());
    left.erase(shown);
    EXPECT_EQ(std::set<std::string>(rest.begin(), rest.end()), left);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), putBack), 1);
    EXPECT_EQ(Log().rfind("zarp deck 1\n", 0), 0u) << "the first deck still";

    saver::FolderSource next(Pictures);
    ASSERT_NE(Below(next.Upcoming()), "");
    EXPECT_EQ(Log().rfind("zarp deck 2\n", 0), 0u) << Log();
}

// A card put back only in the deck that dealt it: once another show has
// begun a new deck, the card is in that one as any other.
TEST_F(DeckOfPictures, ACardIsNotPutBackIntoANewerDeck) {
    ManyPictures(3);
    saver::FolderSource right(Pictures);
    std::string before;
    {
        saver::FolderSource left(Pictures);
        ASSERT_TRUE(left.First().has_value());
        ASSERT_TRUE(left.Upcoming().has_value());
        Deal(right, 3);  // the first deck's last card, and two of a new deck
        before = Log();
        ASSERT_EQ(before.rfind("zarp deck 2\n", 0), 0u) << before;
    }
    EXPECT_EQ(Log(), before);
}

// The next start reads the cards put back in the log's order.
TEST_F(DeckOfPictures, ReadsTheCardsPutBackInTheLogsOrder) {
    ManyPictures(4);
    const std::string& head = ThirdDeckHead;
    for (const LoggedDeck& c : {
             LoggedDeck{"put back", head + "p000.jpg\np001.jpg\n/again p000.jpg\n", {"p000.jpg", "p002.jpg", "p003.jpg"}},
             LoggedDeck{"put back, then dealt again", head + "p000.jpg\n/again p000.jpg\np000.jpg\n",
                        {"p001.jpg", "p002.jpg", "p003.jpg"}},
             LoggedDeck{"put back before it was dealt", head + "/again p000.jpg\np000.jpg\n",
                        {"p001.jpg", "p002.jpg", "p003.jpg"}},
             LoggedDeck{"one that is not in the folder", head + "p000.jpg\n/again gone.jpg\n/again ../p000.jpg\n",
                        {"p001.jpg", "p002.jpg", "p003.jpg"}},
         }) {
        SCOPED_TRACE(c.name);
        machine.WriteFile(LogPath(), c.log);
        saver::FolderSource source(Pictures);
        const std::vector<std::string> cards = DealsEachOnce(source, c.left);
        EXPECT_EQ(Log().rfind("zarp deck 3\n", 0), 0u) << "the same deck: " << Log();
        Deal(source, 1);
        EXPECT_EQ(Log().rfind("zarp deck 4\n", 0), 0u) << "then a new one: " << Log();
    }
}

// The show starts from the first folders that give a picture; the rest
// joins the deck as the lister hands it on, never in the middle of a deck
// that could end before the folder is whole. Here the lister is held back
// until the source waits for it.
TEST_F(DeckOfPictures, StartsFromTheFirstFoldersWhileTheRestIsListed) {
    machine.background = Machine::Background::WhenWaited;
    for (const char* file : {"A\\1.jpg", "A\\2.jpg", "B\\3.jpg", "C\\4.jpg"}) machine.WriteFile(At(file), "");
    saver::FolderSource source(Pictures);
    const std::optional<std::string> first = source.First();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->substr(0, Pictures.size() + 3), Pictures + "\\A\\");
    EXPECT_EQ(source.Upcoming()->substr(0, Pictures.size() + 3), Pictures + "\\A\\");
    source.Next();
    EXPECT_EQ(source.Upcoming(), std::nullopt) << "no card yet: the deck is not whole";
    EXPECT_EQ(machine.backgroundRun, 1) << "the lister not started";
}

// A new deck never begins with the picture on the screen, though the
// deck's last card is another (a damaged file, one gone since, that was
// never shown); twenty times over, so that chance cannot hide it.
TEST_F(DeckOfPictures, ANewDeckNeverBeginsWithThePictureOnTheScreen) {
    ManyPictures(3);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        machine.RemoveFile(LogPath());
        saver::FolderSource source(Pictures);
        const std::vector<std::string> deck = Deal(source, 3);
        ASSERT_EQ(deck.size(), 3u);
        source.SkipUnshowable(deck[2]);  // the last card could not be shown: deck[1] stays on
        const std::vector<std::string> next = Deal(source, 1);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_NE(next[0], deck[1]);
    }
}

// A picture drawn for the next slide but never shown (the show ended
// before its tick) is still to come at the next start.
TEST_F(DeckOfPictures, APictureDrawnButNeverShownIsStillToCome) {
    const std::vector<std::string> all = ManyPictures(3);
    std::string shown;
    {
        saver::FolderSource source(Pictures);
        const std::optional<std::string> first = source.First();
        ASSERT_TRUE(first.has_value());
        shown = first->substr(Pictures.size() + 1);
        ASSERT_TRUE(source.Upcoming().has_value());
    }
    saver::FolderSource again(Pictures);
    const std::vector<std::string> rest = Deal(again, 2);
    std::set<std::string> left(all.begin(), all.end());
    left.erase(shown);
    EXPECT_EQ(std::set<std::string>(rest.begin(), rest.end()), left);
    EXPECT_EQ(Log().rfind("zarp deck 1\n", 0), 0u) << "the first deck still: " << Log();
}

TEST_F(DeckOfPictures, ItsLogIsNamedByTheFoldersHashAsEver) {
    EXPECT_EQ(LogPath(), DeckLog);
}

// A log that is not this folder's, or torn, or naming what is not below
// the folder, is never trusted and never breaks the deal.
TEST_F(DeckOfPictures, ATornOrForeignLogIsIgnoredAndReplaced) {
    ManyPictures(4);
    const std::set<std::string> all{"p000.jpg", "p001.jpg", "p002.jpg", "p003.jpg"};
    for (const LoggedDeck& c : {
             LoggedDeck{"garbage", "\x01\x02 not a log at all", all},
             LoggedDeck{"another folder's", "zarp deck 3\nid 1\nfolder D:\\Other\nlast \np000.jpg\n", all},
             LoggedDeck{"a torn head", "zarp deck 3\nid 00", all},
             LoggedDeck{"lines outside the folder and a torn line",
                        ThirdDeckHead + "../p000.jpg\nC:\\p001.jpg\n\\p001.jpg\n/p001.jpg\nsub/../p002.jpg\np003.jpg\np00", 
                        {"p000.jpg", "p001.jpg", "p002.jpg"}},
         }) {
        SCOPED_TRACE(c.name);
        machine.WriteFile(LogPath(), c.log);
        saver::FolderSource source(Pictures);
        const std::vector<std::string> cards = DealsEachOnce(source, c.left);
        std::string log;
        ASSERT_TRUE(machine.ReadHostFile(LogPath(), log));
        EXPECT_EQ(log.rfind("zarp deck ", 0), 0u) << log;
        EXPECT_NE(log.find("\n" + cards.back() + "\n"), std::string::npos) << "a whole line: " << log;
    }
}

// A log that can be read but no longer written (a cache folder made
// read-only, a full disk): the show still deals each card once.
TEST_F(DeckOfPictures, ALogThatCannotBeWrittenStillDealsEachCardOnceInThisShow) {
    const std::vector<std::string> all = ManyPictures(4);
    machine.WriteFile(LogPath(), ThirdDeckHead);
    machine.unwritableFolders = {LogPath().substr(0, LogPath().rfind('\\'))};
    saver::FolderSource source(Pictures);
    const std::vector<std::string> cards = Deal(source, 4);
    EXPECT_EQ(std::set<std::string>(cards.begin(), cards.end()), std::set<std::string>(all.begin(), all.end()));
    EXPECT_EQ(Log(), ThirdDeckHead);
}

TEST(CardLines, OnlyPathsBelowTheFolder) {
    for (const char* line : {"a.jpg", "Trip/Day 2/e.jpg", "..jpg", "a..b/c.jpg"}) EXPECT_TRUE(saver::IsCardLine(line)) << line;
    for (const char* line : {"", "/etc/x.jpg", "\\x.jpg", "C:x.jpg", "../x.jpg", "a/../../x.jpg", "a\\..\\x.jpg",
                             "a//b.jpg", "./a.jpg", "/again a.jpg"})
        EXPECT_FALSE(saver::IsCardLine(line)) << line;
}

// ---------------------------------------------------------------- the show

// Picture i is 100 + 4i pixels wide, so its width tells which one is shown.
int WidthOf(int i) { return 100 + 4 * i; }

// A machine with the installed slides and a 3-second delay.
void Prepare(Machine& m) {
    m.recordLines = false;
    m.background = Machine::Background::OnThread;
    m.SetDword(Key, "delay", 3);
    m.SetDword(Key, "scaling", 100);
    for (int p = 0; p < 30; ++p)
        m.WriteFile("C:\\WINDOWS\\zarp\\" + std::string(zarp::SlideCatalogue[size_t(p)]),
                    SolidJpeg(WidthOf(p), 60, 0x204080));
}

void AddPictures(Machine& m, int count, const std::string& below = "") {
    for (int i = 0; i < count; ++i)
        m.WriteFile(Pictures + "\\" + below + "photo" + std::to_string(i) + ".jpg",
                    SolidJpeg(WidthOf(100 + i), 60, 0xC81E1E));
}

// The width shown after activation and after each tick.
std::vector<int> Show(Machine& m, int ticks, std::function<void()> beforeFirstTick = {}) {
    std::vector<int> widths;
    for (int k = 0; k <= ticks; ++k)
        m.At(int64_t(k) * 3000 + 2500, [&] { widths.push_back(saver::Form1->Image1->Picture.Width()); });
    if (beforeFirstTick) m.At(2600, beforeFirstTick);
    m.StopAt(int64_t(ticks) * 3000 + 2600);
    m.Run("/s", program::ProcessMain);
    return widths;
}

class FolderShow : public ::testing::Test {
protected:
    void SetUp() override { Prepare(m); }
    Machine m;
};

TEST_F(FolderShow, ShowsEveryPictureOfTheFolderOnceADeck) {
    AddPictures(m, 3);
    AddPictures(m, 2, "Sub\\");  // photo0 and photo1 again, below
    m.SetString(Key, "folder", Pictures);
    const std::vector<int> widths = Show(m, 4);
    ASSERT_EQ(widths.size(), 5u);
    std::multiset<int> seen(widths.begin(), widths.end());
    EXPECT_EQ(seen, (std::multiset<int>{WidthOf(100), WidthOf(100), WidthOf(101), WidthOf(101), WidthOf(102)}));
    EXPECT_TRUE(m.boxes.empty());
    EXPECT_TRUE(m.notes.empty()) << m.notes.front();
}

// What the show cannot use gives way to the installed slides, in their
// order, with one line that says why and no report window.
TEST(FolderFallback, TheInstalledSlidesWithALine) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> arrange;
        std::string line;
    };
    const std::string fallback = ": showing the installed slides";
    const std::string cannotBeRead = "the pictures' folder \"" + Pictures + "\" cannot be read" + fallback;
    const auto withAPicture = [](Machine& m) {
        m.WriteFile(Pictures + "\\a.jpg", SolidJpeg(50, 50, 0));
        m.SetString(Key, "folder", Pictures);
    };
    for (const Case& c : {
             Case{"missing", [](Machine& m) { m.SetString(Key, "folder", Pictures); }, cannotBeRead},
             Case{"unreadable",
                  [&](Machine& m) {
                      withAPicture(m);
                      m.unreadable = {Pictures};
                  },
                  cannotBeRead},
             Case{"its listing failing on the lister's thread",
                  [&](Machine& m) {
                      withAPicture(m);
                      m.listingThrows = {Pictures};
                  },
                  cannotBeRead},
             Case{"no pictures",
                  [](Machine& m) {
                      m.WriteFile(Pictures + "\\notes.txt", "");
                      m.SetString(Key, "folder", Pictures);
                  },
                  "the pictures' folder \"" + Pictures + "\" holds no pictures" + fallback},
             Case{"not a text", [](Machine& m) { m.SetDword(Key, "folder", 7); },
                  "the setting \"folder\" is not a text" + fallback},
         }) {
        SCOPED_TRACE(c.name);
        Machine m;
        Prepare(m);
        c.arrange(m);
        const std::vector<int> widths = Show(m, 2);
        EXPECT_EQ(widths, (std::vector<int>{WidthOf(0), WidthOf(1), WidthOf(2)}));
        EXPECT_EQ(m.notes, std::vector<std::string>{c.line});
        EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
    }
}

// A folder on a disk or share that stops answering never holds the show:
// its listing stuck, the installed slides and a line; the listing of a
// folder below it stuck, the pictures found before it; the reading of its
// one picture stuck, the installed slides and a line. A key ends the show
// with 0 whatever the stuck work is doing: the process waits for none of it.
TEST(FolderThatStopsAnswering, NeverHoldsTheShow) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> arrange;
        std::vector<int> widths;
        std::vector<std::string> notes;
    };
    const std::string line = "the pictures' folder \"" + Pictures + "\" does not answer: showing the installed slides";
    const std::vector<int> installed{WidthOf(0), WidthOf(1), WidthOf(2)};
    for (const Case& c : {
             Case{"its listing",
                  [](Machine& m) {
                      AddPictures(m, 2);
                      m.unanswering = {Pictures};
                  },
                  installed, {line}},
             Case{"a folder below it",
                  [](Machine& m) {
                      AddPictures(m, 1);
                      AddPictures(m, 1, "Sub\\");
                      m.unanswering = {Pictures + "\\Sub"};
                  },
                  std::vector<int>(3, WidthOf(100)), {}},
             Case{"the reading of its one picture",
                  [](Machine& m) {
                      AddPictures(m, 1);
                      m.unanswering = {Pictures + "\\photo0.jpg"};
                  },
                  installed, {line}},
             Case{"a folder below it, the pictures before it all dealt at earlier starts",
                  [](Machine& m) {
                      AddPictures(m, 1);
                      AddPictures(m, 2, "Sub\\");
                      m.WriteFile(DeckLog, ThirdDeckHead + "photo0.jpg\nSub/photo1.jpg\n");
                      m.unanswering = {Pictures + "\\Sub"};
                  },
                  std::vector<int>(3, WidthOf(100)), {}},
         }) {
        SCOPED_TRACE(c.name);
        Machine m;
        Prepare(m);
        c.arrange(m);
        m.SetString(Key, "folder", Pictures);
        std::vector<int> widths;
        for (int k = 0; k <= 2; ++k)
            m.At(int64_t(k) * 3000 + 2500, [&] { widths.push_back(saver::Form1->Image1->Picture.Width()); });
        m.KeyAt(8600, 'A');
        m.StopAt(20'000);
        const auto result = m.Run("/s", program::ProcessMain);
        EXPECT_FALSE(result.stopped);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(m.notes, c.notes);
        EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
    }
}

// A show of two pictures, photo0.jpg and photo1.jpg; and which of them the
// deck deals second, as a show of the same machine's seed does. A picture
// is read as soon as the one before is on the screen, so a test whose
// second picture is to stick makes it stick from the start.
void TwoPictureShow(Machine& m) {
    Prepare(m);
    AddPictures(m, 2);
    m.SetString(Key, "folder", Pictures);
}

int SecondOfTwo() {
    Machine before;
    TwoPictureShow(before);
    return Show(before, 0).at(0) == WidthOf(100) ? 1 : 0;
}

// A picture whose reading sticks at a tick: the slide before stays on, the
// tick after waits no longer and gives way to the installed slides.
TEST(FolderThatStopsAnswering, APictureStuckAtATickLeavesTheSlideOnThenGivesWay) {
    const int second = SecondOfTwo();
    Machine m;
    TwoPictureShow(m);
    m.unanswering = {Pictures + "\\photo" + std::to_string(second) + ".jpg"};
    const std::vector<int> widths = Show(m, 2);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], WidthOf(100 + 1 - second));
    EXPECT_EQ(widths[1], widths[0]);
    EXPECT_EQ(widths[2], WidthOf(1));
    EXPECT_EQ(m.notes, std::vector<std::string>{"the pictures' folder \"" + Pictures +
                                                "\" does not answer: showing the installed slides"});
}

// The lines of a deck's log after its head.
std::vector<std::string> CardsInLog(const Machine& m) {
    std::string log;
    EXPECT_TRUE(m.ReadHostFile(DeckLog, log));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(log.substr(at, end - at));
    if (lines.size() < 4) return {};
    return std::vector<std::string>(lines.begin() + 4, lines.end());
}

// The process ending inside a wipe, before the slide read ahead is on the
// screen, puts that slide's card back; a key inside the wipe is handled
// once the tick has put the slide on, and the card stays dealt, but the
// next one, dealt as soon as that slide is on, goes back.
TEST(FolderShowEnded, InsideAWipePutsBackTheCardNotShown) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> end;
        bool putBack;
    };
    for (const Case& c : {
             Case{"the process ending", [](Machine& m) { m.StopAt(3200); }, true},
             Case{"a key",
                  [](Machine& m) {
                      m.KeyAt(3200, 'A');
                      m.StopAt(20'000);
                  },
                  false},
         }) {
        SCOPED_TRACE(c.name);
        Machine m;
        Prepare(m);
        AddPictures(m, 3);
        m.SetString(Key, "folder", Pictures);
        std::string shown;
        m.At(2500, [&] {
            shown = "photo" + std::to_string((saver::Form1->Image1->Picture.Width() - WidthOf(100)) / 4) + ".jpg";
        });
        c.end(m);
        m.Run("/s", program::ProcessMain);
        const std::vector<std::string> cards = CardsInLog(m);
        ASSERT_EQ(cards.size(), c.putBack ? 3u : 4u) << ::testing::PrintToString(cards);
        EXPECT_EQ(cards[0], shown);
        EXPECT_NE(cards[1], shown);
        if (c.putBack) {
            EXPECT_EQ(cards[2], "/again " + cards[1]);
        } else {
            EXPECT_EQ(cards[3], "/again " + cards[2]);
        }
    }
}

// A key after a tick whose picture is still being read (its share stopped
// answering): that picture never came on the screen, and its card is put
// back for the next start.
TEST(FolderShowEnded, WhileItsSlideIsStillReadPutsBackTheCardNotShown) {
    const int second = SecondOfTwo();
    const std::string shown = "photo" + std::to_string(1 - second) + ".jpg";
    Machine m;
    TwoPictureShow(m);
    m.unanswering = {Pictures + "\\photo" + std::to_string(second) + ".jpg"};
    m.KeyAt(4600, 'A');
    m.StopAt(20'000);
    const auto result = m.Run("/s", program::ProcessMain);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> cards = CardsInLog(m);
    ASSERT_EQ(cards.size(), 3u) << ::testing::PrintToString(cards);
    EXPECT_EQ(cards[0], shown);
    EXPECT_NE(cards[1], shown);
    EXPECT_EQ(cards[2], "/again " + cards[1]);
}

// A file that cannot be shown is passed over within the tick, named once;
// a folder where every file is bad gives way after one pass.
TEST_F(FolderShow, PassesOverWhatCannotBeShownAndGivesWayWhenNothingCan) {
    m.WriteFile(Pictures + "\\bad.jpg", "garbage, not a JPEG");
    m.WriteFile(Pictures + "\\good.jpg", SolidJpeg(WidthOf(100), 60, 0xC81E1E));
    m.SetString(Key, "folder", Pictures);
    std::vector<int> widths = Show(m, 3);
    EXPECT_EQ(widths, std::vector<int>(4, WidthOf(100)));
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
    ASSERT_EQ(m.notes.size(), 1u) << "once per start";
    EXPECT_EQ(m.notes[0].rfind("skipped " + Pictures + "\\bad.jpg: JPEG error #", 0), 0u) << m.notes[0];

    Machine bad;
    Prepare(bad);
    bad.WriteFile(Pictures + "\\bad.jpg", "garbage, not a JPEG");
    bad.WriteFile(Pictures + "\\damaged.jpg", SolidJpeg(WidthOf(100), 60, 0xC81E1E).substr(0, 200));
    bad.SetString(Key, "folder", Pictures);
    widths = Show(bad, 2);
    EXPECT_EQ(widths, (std::vector<int>{WidthOf(0), WidthOf(1), WidthOf(2)}));
    ASSERT_EQ(bad.notes.size(), 3u);
    EXPECT_EQ(bad.notes[2], "the pictures' folder \"" + Pictures + "\" holds no picture that can be shown: showing "
                          "the installed slides");
    EXPECT_TRUE(bad.boxes.empty()) << bad.boxes.front().text;
}

// A folder as people keep one: phone photos (HEIC, AVIF), pictures from the
// web (WebP, GIF), scans (TIFF, BMP), screenshots (PNG), a HEIC that an
// export named .jpg, and a HEIC cut short. Each is shown in its turn; the
// damaged one is passed over within its tick, with one line naming it.
TEST_F(FolderShow, ShowsEveryFormatAndPassesOverADamagedOne) {
    const auto picture = [](int i) { return testpictures::Gradient(WidthOf(100 + i), 60); };
    const std::pair<const char*, std::string> files[] = {
        {"IMG_0001.HEIC", testpictures::HeicFile(picture(0))},
        {"phone.avif", testpictures::AvifFile(picture(1), {})},
        {"web.webp", testpictures::WebpFile(picture(2))},
        {"funny.gif", testpictures::GifFile({{vcl::Raster(WidthOf(103), 60, 0x2040C0)}})},
        {"scan.tif", testpictures::TiffFile(picture(4))},
        {"old.bmp", testpictures::BmpFile(picture(5))},
        {"screenshot.png", testpng::Write(testpng::ImageOf(picture(6)))},
        {"exported.jpg", testpictures::HeicFile(picture(7))},
        {"cut.heic", testpictures::Truncated(testpictures::HeicFile(picture(8)), 0.5)},
    };
    for (const auto& [name, bytes] : files) m.WriteFile(Pictures + "\\" + name, bytes);
    m.SetString(Key, "folder", Pictures);
    const std::vector<int> widths = Show(m, 7);
    std::set<int> expected;
    for (int i = 0; i < 8; ++i) expected.insert(WidthOf(100 + i));
    EXPECT_EQ(std::set<int>(widths.begin(), widths.end()), expected);
    EXPECT_TRUE(m.boxes.empty()) << m.boxes.front().text;
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes[0].rfind("skipped " + Pictures + "\\cut.heic: HEIF image is not valid (", 0), 0u) << m.notes[0];
}

// A file gone between the listing and its reading is passed over at once.
// Its reading is work done when it is waited for: the file is gone by the
// time it is read, however early the reading was asked for.
TEST_F(FolderShow, AFileThatVanishedSinceTheListingIsPassedOver) {
    m.background = Machine::Background::WhenWaited;
    AddPictures(m, 2);
    m.SetString(Key, "folder", Pictures);
    std::vector<int> widths = Show(m, 2, [this] {
        const int shown = saver::Form1->Image1->Picture.Width();
        for (int i = 0; i < 2; ++i)
            if (WidthOf(100 + i) != shown) m.RemoveFile(Pictures + "\\photo" + std::to_string(i) + ".jpg");
    });
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[1], widths[0]) << "the vanished one was never shown";
    EXPECT_EQ(widths[2], widths[0]);
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_NE(m.notes[0].find("Cannot open file"), std::string::npos) << m.notes[0];
    EXPECT_TRUE(m.boxes.empty());
}

}  // namespace
