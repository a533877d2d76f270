// A pictures' folder on a file system that stops answering, as a share or
// a disk does (a FUSE file system whose listing, look-up or reading of its
// picture never comes back), never holds the show: the installed slides
// and a line naming the folder within 2 s of the start; a key ends the show
// with 0 at once, and so does SIGTERM within 1 s, whatever the stuck thread
// is doing.
#include <sys/mount.h>

#include <iostream>

#include "EndToEnd.h"

namespace e2e {
namespace {

#ifdef ZARP_STUCK_FS
// The stuck file system mounted at a folder while it lives.
class StuckShare {
public:
    StuckShare(const std::string& call, const fs::path& picture, const fs::path& mountPoint, const fs::path& log)
        : mountPoint_(mountPoint) {
        fs::create_directories(mountPoint);
        struct stat before {};
        stat(mountPoint.c_str(), &before);
        process_ = std::make_unique<Process>(
            std::vector<std::string>{ZARP_STUCK_FS, call, picture.string(), mountPoint.string()},
            std::vector<std::string>{}, log);
        const auto deadline = Clock::now() + kPatience;
        while (!mounted_ && process_->Running() && Clock::now() < deadline) {
            struct stat now {};
            mounted_ = stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev;
            if (!mounted_) std::this_thread::sleep_for(20ms);
        }
    }
    // Detached first, so that nothing more reaches it; then its file
    // system ends, and with it what still waits on it.
    ~StuckShare() {
        if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
        process_->Kill();
    }
    StuckShare(const StuckShare&) = delete;
    StuckShare& operator=(const StuckShare&) = delete;
    bool Mounted() const { return mounted_; }

private:
    fs::path mountPoint_;
    std::unique_ptr<Process> process_;
    bool mounted_ = false;
};

long long Ms(Clock::duration duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }
#endif

TEST_F(EndToEnd, AFolderThatStopsAnsweringNeverHoldsTheShow) {
#ifndef ZARP_STUCK_FS
    GTEST_SKIP() << "no file system that stops answering: it is built with libfuse3-dev";
#else
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/fuse cannot be opened here";
    const fs::path picture = root_ / "picture.jpg";
    std::ofstream(picture, std::ios::binary) << testpics::SolidJpeg(640, 480, 0xE0A020);
    // A program built with ThreadSanitizer would sleep a second at its end
    // by the sanitizer's own choice: its end is measured without that.
    const char* sanitizer = std::getenv("TSAN_OPTIONS");
    const std::vector<std::string> env = {"XDG_CACHE_HOME=" + (root_ / "cache").string(),
                                          "TSAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") +
                                              " atexit_sleep_ms=0"};
    for (const char* call : {"readdir", "getattr", "read"})
        for (const bool byKey : {true, false}) {
            const std::string ending = byKey ? "a key" : "SIGTERM";
            SCOPED_TRACE(std::string(call) + " stuck, ended by " + ending);
            const fs::path share = root_ / (std::string("share-") + call + (byKey ? "-key" : "-term"));
            std::unique_ptr<Process> saver;  // killed, if it must be, once its share has gone
            StuckShare stuck(call, picture, share, root_ / "stuck_fs.log");
            if (!stuck.Mounted()) GTEST_SKIP() << "mounting is refused here: " << Slurp(root_ / "stuck_fs.log");
            fs::remove(root_ / "zarp.log");
            std::ofstream(root_ / "config" / "zarp" / "settings.ini")
                << "[Software\\zarp]\ndelay=dword:3\nscaling=dword:100\nfolder=sz:" << share.string() << "\n";
            const std::string line =
                "zarp: the pictures' folder \"" + share.string() + "\" does not answer: showing the installed slides\n";

            const auto start = Clock::now();
            saver = Run({kProgram, "/s"}, env);
            EXPECT_TRUE(WaitUntil([&] { return Log() == line; })) << Log();
            const auto fallback = Clock::now() - start;
            EXPECT_EQ(WaitForSlide(kFull, kFirstSlide), "");

            const auto asked = Clock::now();
            if (byKey)
                Xdotool({"key", "x"});
            else
                saver->Signal(SIGTERM);
            EXPECT_EQ(saver->WaitExit(kPatience), 0);
            const auto ended = Clock::now() - asked;
            std::cout << call << " stuck: the line after " << Ms(fallback) << " ms; " << ending << " to the exit "
                      << Ms(ended) << " ms\n";
            EXPECT_LT(fallback, 2s + 1s) << "2 s, and the program's own start";
            EXPECT_LT(ended, 1s);
        }
#endif
}

}  // namespace
}  // namespace e2e
