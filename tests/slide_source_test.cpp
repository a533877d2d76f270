// Where the show's slides come from: the installed catalogue on its own,
// and what the show does with a source's files once read, for a source
// that reports a file it cannot show and for one that skips it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestPictures.h"
#include "backends/headless/Machine.h"
#include "rtl/SysUtils.h"
#include "tools/JpegWriter.h"
#include "vcl/Platform.h"
#include "zarp/CatalogueSource.h"
#include "zarp/SlideReadAhead.h"

namespace {

using headless::Machine;
using testpics::SolidJpeg;

const std::string Folder = "C:\\WINDOWS\\zarp\\";

class OnAMachine : public ::testing::Test {
protected:
    void SetUp() override { machine.PutInPlace(); }
    void TearDown() override { vcl::SetPlatform(nullptr, nullptr); }
    Machine machine;
};

// ---------------------------------------------------------------- the catalogue

using Catalogue = OnAMachine;

// "a.jpg" first; then, tick by tick, b.jpg to zd.jpg and round again, the
// same file told until the tick passes it.
TEST_F(Catalogue, GivesTheThirtyFilesInTheirOrderRoundAndRound) {
    saver::CatalogueSource source;
    EXPECT_EQ(source.First(), Folder + "a.jpg");
    std::vector<std::string> shown;
    for (int tick = 1; tick <= 31; ++tick) {
        const std::optional<std::string> file = source.Upcoming();
        ASSERT_TRUE(file.has_value()) << "tick " << tick;
        EXPECT_EQ(source.Upcoming(), file);
        shown.push_back(*file);
        source.Next();
    }
    for (int tick = 1; tick <= 31; ++tick)
        EXPECT_EQ(shown[size_t(tick - 1)], Folder + zarp::SlideCatalogue[size_t(tick % 30)]) << "tick " << tick;
    EXPECT_EQ(source.SlideIndex, 2);
    EXPECT_FALSE(source.SkipUnshowable(Folder + "c.jpg")) << "its failures are reported";
}

// Screens that take the installed slides in turn: the k-th of N shows
// position k, then every N-th, wrapping at thirty, so that the screens
// show different slides at each tick.
TEST_F(Catalogue, ScreensTakingTurnsShowEveryNthSlide) {
    struct Case {
        saver::CatalogueTurn turn;
        std::vector<int> positions;  // at activation, then at each of five ticks
    };
    const Case cases[] = {
        {{0, 1}, {0, 1, 2, 3, 4, 5}},
        {{1, 2}, {1, 3, 5, 7, 9, 11}},
        {{2, 3}, {2, 5, 8, 11, 14, 17}},
        {{3, 4}, {3, 7, 11, 15, 19, 23}},
        {{2, 7}, {2, 9, 16, 23, 0, 7}},     // past the last one, round again
        {{31, 2}, {1, 3, 5, 7, 9, 11}},     // beyond the thirty: as its place among them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.turn.first << " of " << c.turn.step);
        saver::CatalogueSource source(c.turn);
        std::vector<std::optional<std::string>> files = {source.First()};
        for (int tick = 1; tick <= 5; ++tick) {
            files.push_back(source.Upcoming());
            source.Next();
        }
        std::vector<std::optional<std::string>> expected;
        for (int p : c.positions) expected.push_back(Folder + zarp::SlideCatalogue[size_t(p)]);
        EXPECT_EQ(files, expected);
    }
}

// Each activation reads the Windows directory anew.
TEST_F(Catalogue, TakesTheWindowsDirectoryAsItIsWhenMade) {
    machine.windowsDirectory = "D:\\WINNT";
    saver::CatalogueSource source;
    EXPECT_EQ(source.First(), "D:\\WINNT\\zarp\\a.jpg");
    EXPECT_EQ(source.Upcoming(), "D:\\WINNT\\zarp\\b.jpg");
}

// A Windows directory too long for the buffer: reported once, at the first
// slide asked for, and no file named after that; the position moves on.
TEST_F(Catalogue, ReportsAFolderTooLongOnceAndNamesNoFile) {
    machine.windowsDirectory = "C:\\" + std::string(300, 'x');
    const std::string report = zarp::WindowsDirectoryTooLong();
    struct Case {
        const char* name;
        bool activationFirst;  // or the first tick
    };
    for (const Case& c : {Case{"at activation", true}, Case{"at a tick", false}}) {
        SCOPED_TRACE(c.name);
        saver::CatalogueSource source;
        try {
            if (c.activationFirst)
                source.First();
            else
                source.Next();
            ADD_FAILURE() << "nothing reported";
        } catch (const rtl::EInOutError& e) {
            EXPECT_EQ(e.Message(), report);
        }
        EXPECT_EQ(source.First(), std::nullopt);
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_EQ(source.Upcoming(), std::nullopt);
            source.Next();
        }
        EXPECT_EQ(source.SlideIndex, c.activationFirst ? 4 : 5);
    }
}

// ---------------------------------------------------------------- a source's files, read

// A source that deals the files given, in turn, and skips those that
// cannot be shown or not.
class Deck : public saver::SlideSource {
public:
    Deck(std::vector<std::string> files, bool skips) : files_(std::move(files)), skips_(skips) {}
    std::optional<std::string> First() override {
        const std::optional<std::string> first = Upcoming();
        Next();
        return first;
    }
    std::optional<std::string> Upcoming() override {
        if (next_ >= files_.size()) return std::nullopt;
        return files_[next_];
    }
    void Next() override { ++next_; }
    bool SkipUnshowable(const std::string& file) override {
        unshowable.push_back(file);
        return skips_;
    }
    std::vector<std::string> unshowable;

private:
    std::vector<std::string> files_;
    size_t next_ = 0;
    bool skips_;
};

// Each slide's width tells it: the shown one 100, the others as named.
class ReadSlides : public OnAMachine {
protected:
    void SetUp() override {
        OnAMachine::SetUp();
        machine.background = Machine::Background::OnThread;
        const std::string photo = tools::EncodeJpeg(vcl::Raster(320, 240, 0x2080C0), 90, true);
        machine.WriteFile(Folder + "damaged.jpg", photo.substr(0, photo.size() / 2));
        machine.WriteFile(Folder + "garbage.jpg", "garbage, not a JPEG");
        machine.WriteFile(Folder + "good.jpg", SolidJpeg(200, 150, 0xC81E1E));
        machine.WriteFile(Folder + "shown.jpg", SolidJpeg(100, 75, 0x1EC81E));
        picture.Assign(vcl::ReadGraphic(Folder + "shown.jpg"));
    }

    // A tick with this deck: its upcoming file read while the wipe draws,
    // then taken.
    std::optional<saver::SlidePlace> Tick(Deck& deck) {
        saver::SlideReadAhead next(picture, screen, deck.Upcoming(), deck.Reader());
        deck.Next();
        return next.Show(deck, 10000);
    }

    const saver::SlideScreen screen{800, 600, 100};
    vcl::TPicture picture;
};

TEST_F(ReadSlides, ASourceThatSkipsGoesPastWhatCannotBeShownWithinTheTick) {
    Deck deck({Folder + "missing.jpg", Folder + "garbage.jpg", Folder + "damaged.jpg", Folder + "good.jpg",
               Folder + "after.jpg"},
              true);
    const std::optional<saver::SlidePlace> place = Tick(deck);
    EXPECT_EQ(picture.Width(), 200);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->width, 250);  // 200 on 640 is 250 on 800
    EXPECT_EQ(deck.unshowable,
              (std::vector<std::string>{Folder + "missing.jpg", Folder + "garbage.jpg", Folder + "damaged.jpg"}));
    EXPECT_EQ(deck.Upcoming(), Folder + "after.jpg");
    // Decoded ahead for its place: the draw there decodes nothing more.
    auto* jpeg = dynamic_cast<vcl::TJPEGImage*>(picture.Graphic());
    ASSERT_NE(jpeg, nullptr);
    ASSERT_TRUE(place->shownPart.has_value());
    EXPECT_EQ(jpeg->RenderPart(place->width, place->height, *place->shownPart).width, 250);
    EXPECT_EQ(jpeg->Decodes(), 1);
}

// Nothing left to try: no slide, nothing raised; the shown picture stays
// unless a file read before gave its memory up.
TEST_F(ReadSlides, ASourceThatSkipsEverythingLeavesNoSlide) {
    Deck deck({Folder + "missing.jpg", Folder + "garbage.jpg"}, true);
    EXPECT_EQ(Tick(deck), std::nullopt);
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(deck.unshowable.size(), 2u);
}

// The catalogue's way: the failure raised for its report, the shown
// picture as it was, the source already past the file.
TEST_F(ReadSlides, ASourceThatReportsHasTheFailureRaisedAndKeepsThePicture) {
    Deck deck({Folder + "missing.jpg", Folder + "good.jpg"}, false);
    try {
        Tick(deck);
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + Folder + "missing.jpg");
    }
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(deck.Upcoming(), Folder + "good.jpg");
}

// Activation's first slide is read at once, and skipped past as a tick's:
// each file read as work of its own, which a stuck file could leave behind.
TEST_F(ReadSlides, TheFirstSlideReadAtOnceIsSkippedPastToo) {
    Deck deck({Folder + "garbage.jpg", Folder + "good.jpg"}, true);
    saver::SlideReadAhead first(picture, screen, deck.First(), deck.Reader());
    EXPECT_TRUE(first.Show(deck, 10000).has_value());
    EXPECT_EQ(machine.backgroundStarted, 2);
    EXPECT_EQ(picture.Width(), 200);
    EXPECT_EQ(deck.unshowable, std::vector<std::string>{Folder + "garbage.jpg"});
}

}  // namespace
