// A Windows directory whose path does not fit the units' buffer: the paths
// built from the empty buffer would lie at the root of the drive. Every mode
// that reads the install folder reports the folder once, by name and with
// the limit, reads and writes nothing at the root, and then ends or goes on
// as it does after a report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestPictures.h"
#include "backends/headless/Machine.h"
#include "zarp/Installpas.h"
#include "zarp/program.h"
#include "zarp/saver.h"

namespace {

using headless::Machine;

// 278 characters: 18 of "C:\\" and the name, 260 of the padding.
const std::string Folder = "C:\\Users\\somebody\\" + std::string(260, 'x');
const std::string Report = "The path of the folder " + Folder +
                           " is too long: 278 characters, where at most 260 fit.";

class LongFolder : public ::testing::Test {
protected:
    Machine m;

    void SetUp() override {
        ASSERT_EQ(Folder.size(), 278u);
        m.windowsDirectory = Folder;
        // What a path built from the empty buffer would find.
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            m.WriteFile(std::string("C:\\zarp\\") + name, testpics::SolidJpeg(64, 48, 0xC81E1E));
        m.WriteFile("C:\\zarp\\cpl.bmp", "not read either");
    }
};

TEST_F(LongFolder, TheShowReportsItOnceAndGoesOnWithoutSlides) {
    m.recordLines = false;
    m.SetDword("Software\\zarp", "delay", 3);
    m.SetDword("Software\\zarp", "scaling", 100);
    bool running = false;
    int slideWidth = -1;
    m.At(10000, [&] {
        running = saver::Form1 != nullptr;
        if (running) slideWidth = saver::Form1->Image1->Picture.Width();
    });
    m.StopAt(10001);  // three ticks
    m.Run("/s", program::ProcessMain);
    EXPECT_TRUE(running);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].text, Report);
    EXPECT_EQ(m.boxes[0].caption, "zarp");
    EXPECT_EQ(slideWidth, 0) << "no slide was read at the root";
    EXPECT_EQ(m.Screen().at(400, 300), 0u);
}

TEST_F(LongFolder, ThePreviewReportsItAndEndsWithOne) {
    const vcl::HWND window = m.AddForeignWindow(vcl::Rect(0, 0, 10, 10), true);
    const auto result = m.Run("/p " + std::to_string(window), program::ProcessMain);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].caption, "Application Error");
    EXPECT_NE(m.boxes[0].text.find("Exception EInOutError"), std::string::npos) << m.boxes[0].text;
    EXPECT_EQ(m.boxes[0].text.substr(m.boxes[0].text.find('\n') + 1), Report);
}

TEST_F(LongFolder, TheInstallerReportsItWritesNothingAndEndsWithOne) {
    m.elevated = true;
    m.exePath = "C:\\TEMP\\Install.exe";
    m.WriteFile(m.exePath, "the installer");
    for (const char* name : zarp::SlideCatalogue) m.WriteFile(std::string("C:\\TEMP\\") + name, "slide");
    m.WriteFile("C:\\TEMP\\cpl.bmp", "bitmap");
    m.RemoveFile("C:\\zarp\\a.jpg");
    m.KeyAt(100, vcl::VK_RETURN);
    const auto result = m.Run("", program::ProcessMain);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].text, Report);
    EXPECT_EQ(m.boxes[0].caption, "Install");
    EXPECT_EQ(Installpas::FailureLines(), std::vector<std::string>{Report});
    std::string bytes;
    EXPECT_FALSE(m.ReadHostFile("C:\\zarp\\a.jpg", bytes)) << "nothing was copied to the root";
    EXPECT_FALSE(m.ReadHostFile("C:\\zarp.scr", bytes));
    EXPECT_FALSE(m.ReadProfileString("boot", "SCRNSAVE.EXE", "system.ini").has_value());
}

// The settings dialog uses no folder: it has nothing to report.
TEST_F(LongFolder, TheDialogIsNotConcerned) {
    m.KeyAt(100, vcl::VK_RETURN);
    const auto result = m.Run("/c", program::ProcessMain);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(m.boxes.empty());
    EXPECT_EQ(m.GetDword("Software\\zarp", "delay"), 10);
}

}  // namespace
