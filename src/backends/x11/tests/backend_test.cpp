// The parts of the Linux backend that need no display: command line and
// executable path, folders, the settings file, the instance marker, files,
// work off the GUI thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <chrono>
#include <vector>

#include "backends/posix/DataFiles.h"
#include "backends/posix/Process.h"
#include "backends/posix/SettingsFile.h"
#include "backends/x11/Monitors.h"
#include "backends/x11/X11Backend.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/Registry.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Dword(int32_t v) {
    auto u = uint32_t(v);
    return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

// A fresh folder, and environment variables put back afterwards.
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarp-x11-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root_);
    }
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// ---------------------------------------------------------------- process

TEST(CommandLine, SplitsBackIntoTheArgumentsGiven) {
    const std::vector<std::vector<std::string>> cases = {
        {"/usr/bin/zarp", "/s"},
        {"/home/a b/zarp", "/p", "1234"},
        {"zarp", "/c", "with space", "tab\there"},
        {"zarp"},
    };
    for (const auto& args : cases) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        rtl::CommandLine line(posix::JoinCommandLine(int(argv.size()), argv.data()));
        ASSERT_EQ(line.ParamCount(), int(args.size()) - 1) << posix::JoinCommandLine(int(argv.size()), argv.data());
        for (size_t i = 1; i < args.size(); ++i) EXPECT_EQ(line.ParamStr(int(i)), args[i]);
    }
}

TEST_F(Sandbox, ExecutablePathKeepsTheNameOfALinkToItself) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path link = root_ / "Install.exe";
    fs::create_symlink(self, link);
    EXPECT_EQ(posix::ExecutablePath(link.c_str()), link.string());
    // Started through the search path, or under a name that is another
    // program: the real file.
    EXPECT_EQ(posix::ExecutablePath("zarp"), self);
    EXPECT_EQ(posix::ExecutablePath("/bin/sh"), self);
}

TEST_F(Sandbox, FoldersFollowTheXdgVariablesWhenAbsolute) {
    setenv("HOME", (root_ / "home").c_str(), 1);
    struct Case {
        const char* value;  // nullptr: unset
        std::string data, config;
    };
    const std::string home = (root_ / "home").string();
    const std::vector<Case> cases = {
        {nullptr, home + "/.local/share", home + "/.config/zarp/settings.ini"},
        {"", home + "/.local/share", home + "/.config/zarp/settings.ini"},
        {"relative/dir", home + "/.local/share", home + "/.config/zarp/settings.ini"},
        {"/x/y/", "/x/y", "/x/y/zarp/settings.ini"},
        {"/x/y", "/x/y", "/x/y/zarp/settings.ini"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (c.value)
                setenv(name, c.value, 1);
            else
                unsetenv(name);
        }
        EXPECT_EQ(posix::DataHome(), c.data) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(posix::SettingsPath(), c.config) << (c.value ? c.value : "(unset)");
    }
}

// ---------------------------------------------------------------- settings text

TEST(SettingsText, ReadsValuesOfTheirOwnSectionOnly) {
    const std::string text =
        "[Other]\n"
        "delay=dword:99\n"
        "\n"
        "[software\\ZARP]\n"
        "; delay=dword:1\n"
        "Delay = dword:-7\n"
        "scaling=dword:2147483647\n"
        "low=dword:-2147483648\n"
        "big=dword:2147483648\n"
        "word=dword:12x\n"
        "name=sz:some text=with equals\n"
        "plain=10\n";
    const std::string key = "Software\\zarp";
    struct Case {
        std::string name;
        std::optional<posix::StoredValue> expected;
    };
    const std::vector<Case> cases = {
        {"delay", posix::StoredValue{vcl::REG_DWORD, Dword(-7)}},
        {"DELAY", posix::StoredValue{vcl::REG_DWORD, Dword(-7)}},
        {"scaling", posix::StoredValue{vcl::REG_DWORD, Dword(INT32_MAX)}},
        {"low", posix::StoredValue{vcl::REG_DWORD, Dword(INT32_MIN)}},
        {"big", std::nullopt},    // beyond 32 bits: unreadable
        {"word", std::nullopt},
        {"name", posix::StoredValue{vcl::REG_SZ, "some text=with equals"}},
        {"plain", posix::StoredValue{0, "10"}},  // no type: read as some other type
        {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        auto value = posix::FindValue(text, key, c.name);
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.name;
        if (!value) continue;
        EXPECT_EQ(value->type, c.expected->type) << c.name;
        EXPECT_EQ(value->data, c.expected->data) << c.name;
    }
    EXPECT_TRUE(posix::HasSection(text, key));
    EXPECT_FALSE(posix::HasSection(text, "Software"));
    EXPECT_FALSE(posix::FindValue(text, "Software", "delay"));
}

TEST(SettingsText, WritingKeepsEveryOtherLine) {
    const std::string key = "Software\\zarp";
    const std::string before =
        "# mine\n"
        "[Software\\zarp]\n"
        "delay=dword:10\n"
        "\n"
        "[Other]\n"
        "scaling=dword:1\n";
    // An existing value is changed in place.
    EXPECT_EQ(posix::WithValue(before, key, "DELAY", {vcl::REG_DWORD, Dword(-3)}),
              "# mine\n[Software\\zarp]\nDELAY=dword:-3\n\n[Other]\nscaling=dword:1\n");
    // A new one goes to the end of its own section, above the blank line.
    EXPECT_EQ(posix::WithValue(before, key, "scaling", {vcl::REG_DWORD, Dword(50)}),
              "# mine\n[Software\\zarp]\ndelay=dword:10\nscaling=dword:50\n\n[Other]\nscaling=dword:1\n");
    EXPECT_EQ(posix::WithValue(before, key, "name", {vcl::REG_SZ, std::string("text\0", 5)}),
              "# mine\n[Software\\zarp]\ndelay=dword:10\nname=sz:text\n\n[Other]\nscaling=dword:1\n");
    // Windows line ends stay Windows line ends; a last line without one gets one.
    EXPECT_EQ(posix::WithValue("[Software\\zarp]\r\na=dword:1", key, "b", {vcl::REG_DWORD, Dword(2)}),
              "[Software\\zarp]\r\na=dword:1\r\nb=dword:2\r\n");
    // A last header ending in a lone CR is a header before and after the write,
    // so the new value goes into its own section, not under that header.
    const auto written = posix::WithValue("[Software\\zarp]\na=dword:1\n[Other]\r", key, "b", {vcl::REG_DWORD, Dword(2)});
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "[Software\\zarp]\na=dword:1\nb=dword:2\n[Other]\r");
    EXPECT_TRUE(posix::FindValue(*written, key, "b"));
    EXPECT_FALSE(posix::FindValue(*written, "Other", "b"));
    // Two CRs: the line is no header, and a newline after it must not make it one.
    const auto afterTwo = posix::WithValue("[Software\\zarp]\n[Other]\r\r", key, "b", {vcl::REG_DWORD, Dword(3)});
    ASSERT_TRUE(afterTwo);
    EXPECT_EQ(posix::FindValue(*afterTwo, key, "b")->data, Dword(3));
}

TEST(SettingsText, RefusesWhatCannotBeWritten) {
    const std::string text = "[Software\\zarp]\n";
    const std::string key = "Software\\zarp";
    EXPECT_FALSE(posix::WithValue("", key, "delay", {vcl::REG_DWORD, Dword(1)}));  // no section
    EXPECT_FALSE(posix::WithValue(text, key, "delay", {vcl::REG_DWORD, "abc"}));   // not four bytes
    EXPECT_FALSE(posix::WithValue(text, key, "a=b", {vcl::REG_DWORD, Dword(1)}));
    EXPECT_FALSE(posix::WithValue(text, key, "", {vcl::REG_DWORD, Dword(1)}));
    EXPECT_FALSE(posix::WithValue(text, key, "name", {vcl::REG_SZ, "two\nlines"}));
    EXPECT_FALSE(posix::WithValue(text, key, "blob", {3, "xyz"}));
}

TEST(SettingsText, AddsASectionOnce) {
    const std::string once = posix::WithSection("[A]\nx=dword:1", "Software\\zarp");
    EXPECT_EQ(once, "[A]\nx=dword:1\n\n[Software\\zarp]\n");
    EXPECT_EQ(posix::WithSection(once, "SOFTWARE\\ZARP"), once);
    EXPECT_EQ(posix::WithSection("", "Software\\zarp"), "[Software\\zarp]\n");
}

// ---------------------------------------------------------------- the store

class Store : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        vcl::SetBackend(&backend_);
    }
    void TearDown() override {
        vcl::SetBackend(nullptr);
        Sandbox::TearDown();
    }
    fs::path File() const { return root_ / "config" / "zarp" / "settings.ini"; }
    char* argv_[2] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend_{1, argv_};
};

TEST_F(Store, TheKeyExistsExactlyWhenItsSectionDoes) {
    vcl::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey("Software\\zarp", false));
    EXPECT_FALSE(fs::exists(File()));
    ASSERT_TRUE(registry.OpenKey("Software\\zarp", true));
    EXPECT_EQ(Slurp(File()), "[Software\\zarp]\n");
    vcl::TRegistry again;
    EXPECT_TRUE(again.OpenKey("Software\\zarp", false));
}

TEST_F(Store, IntegersGoInAndComeBackOut) {
    Spit(File(), "; kept\n[Software\\zarp]\nname=sz:text\n\n[Else]\nk=v\n");
    vcl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\zarp", false));
    registry.WriteInteger("delay", 10);
    registry.WriteInteger("scaling", -50);
    EXPECT_EQ(registry.ReadInteger("delay"), 10);
    EXPECT_EQ(registry.ReadInteger("scaling"), -50);
    EXPECT_EQ(Slurp(File()), "; kept\n[Software\\zarp]\nname=sz:text\ndelay=dword:10\nscaling=dword:-50\n\n[Else]\nk=v\n");
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Store, ReadFailuresCarryTheUsualTexts) {
    Spit(File(), "[Software\\zarp]\nname=sz:text\nbad=dword:x\n");
    vcl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\zarp", false));
    struct Case {
        const char* name;
        std::string message;
    };
    for (const Case& c : {Case{"name", "Invalid data type for 'name'"}, Case{"bad", "Failed to get data for 'bad'"},
                          Case{"scaling", "Failed to get data for 'scaling'"}}) {
        try {
            registry.ReadInteger(c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const rtl::ERegistryException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(Store, AFileThatCannotBeReadOpensNoKey) {
    fs::create_directories(File());  // a folder where the file should be
    vcl::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey("Software\\zarp", true));
}

// ---------------------------------------------------------------- the marker

TEST(InstanceMarker, IsHeldUntilClosed) {
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    const std::string name = "ZarpTestMarker" + std::to_string(getpid());
    bool exists = true;
    vcl::HANDLE first = backend.CreateSemaphore(name, exists);
    ASSERT_GT(first, 0);
    EXPECT_FALSE(exists);
    vcl::HANDLE second = backend.CreateSemaphore(name, exists);
    EXPECT_GT(second, 0);
    EXPECT_TRUE(exists);
    backend.CloseHandle(second);
    backend.CloseHandle(first);
    vcl::HANDLE third = backend.CreateSemaphore(name, exists);
    EXPECT_GT(third, 0);
    EXPECT_FALSE(exists);
    backend.CloseHandle(third);
}

TEST(InstanceMarker, VanishesWhenItsHolderIsKilled) {
    const std::string name = "ZarpTestKilled" + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char* argv[] = {const_cast<char*>("zarp"), nullptr};
        x11::X11Backend backend(1, argv);
        bool exists = false;
        backend.CreateSemaphore(name, exists);
        char byte = exists ? 'x' : 'k';
        (void)!write(ready[1], &byte, 1);
        for (;;) pause();
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'k');
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    bool exists = false;
    backend.CloseHandle(backend.CreateSemaphore(name, exists));
    EXPECT_TRUE(exists);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    vcl::HANDLE after = backend.CreateSemaphore(name, exists);
    EXPECT_GT(after, 0);
    EXPECT_FALSE(exists);
    close(ready[0]);
    close(ready[1]);
}

// ---------------------------------------------------------------- files

TEST_F(Sandbox, CopyFileKeepsModeAndHonoursFailIfExists) {
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    const fs::path from = root_ / "Install.exe", to = root_ / "zarp.scr";
    Spit(from, "program");
    chmod(from.c_str(), 0755);
    Spit(to, "old");
    EXPECT_FALSE(backend.CopyFile(from, to, true));
    EXPECT_EQ(Slurp(to), "old");
    EXPECT_TRUE(backend.CopyFile(from, to, false));
    EXPECT_EQ(Slurp(to), "program");
    EXPECT_EQ(fs::status(to).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_TRUE(backend.CopyFile(from, root_ / "new.scr", true));
    EXPECT_FALSE(backend.CopyFile(root_ / "missing", root_ / "x", false));
    EXPECT_FALSE(fs::exists(root_ / "x"));
    // Only the three files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3);
}

TEST_F(Sandbox, FoldersAreNeitherFilesNorReadable) {
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    std::string bytes = "left over";
    EXPECT_FALSE(backend.FileExists(root_));
    EXPECT_FALSE(backend.ReadFile(root_, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(backend.CreateDirectory(root_ / "zarp"));
    EXPECT_FALSE(backend.CreateDirectory(root_ / "zarp"));
    Spit(root_ / "zarp" / "a.jpg", std::string("\xFF\xD8\0x", 4));
    EXPECT_TRUE(backend.FileExists(root_ / "zarp" / "a.jpg"));
    EXPECT_TRUE(backend.ReadFile(root_ / "zarp" / "a.jpg", bytes));
    EXPECT_EQ(bytes, std::string("\xFF\xD8\0x", 4));
}

TEST_F(Sandbox, TheInstallFolderCanBeMadeBeforeTheDataHomeExists) {
    setenv("XDG_DATA_HOME", (root_ / "fresh" / "share").c_str(), 1);
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    EXPECT_TRUE(backend.CreateDirectory(root_ / "fresh" / "share" / "zarp"));
    EXPECT_TRUE(fs::is_directory(root_ / "fresh" / "share" / "zarp"));
    // Elsewhere a missing parent is still a failure.
    EXPECT_FALSE(backend.CreateDirectory(root_ / "other" / "zarp"));
    EXPECT_FALSE(fs::exists(root_ / "other"));
}

// ---------------------------------------------------------------- data files

TEST(DataFiles, DataDirsAreTheAbsoluteFoldersOfTheVariableInOrder) {
    struct Case {
        const char* value;  // nullptr: unset
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases = {
        {nullptr, {"/usr/local/share", "/usr/share"}},
        {"", {"/usr/local/share", "/usr/share"}},
        {"/opt/share", {"/opt/share"}},
        {"/a/:/b//:/c", {"/a", "/b", "/c"}},
        {"/a::relative:./b:/c", {"/a", "/c"}},
        {"relative", {}},
        {":", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(posix::DataDirs(c.value), c.folders) << (c.value ? c.value : "(unset)");
}

TEST(DataFiles, AnInstallFolderFileIsTheFirstFoundOfTheUsersAndThenTheShared) {
    const std::string home = "/home/u/.local/share";
    const std::vector<std::string> dirs = {"/usr/local/share", "/usr/share"};
    struct Case {
        std::string path;
        std::vector<std::string> files;  // what exists
        std::string read;
    };
    const std::vector<Case> cases = {
        // The user's own file first; else each shared folder in order.
        {home + "/zarp/a.jpg", {home + "/zarp/a.jpg", "/usr/share/zarp/a.jpg"}, home + "/zarp/a.jpg"},
        {home + "/zarp/a.jpg", {"/usr/share/zarp/a.jpg"}, "/usr/share/zarp/a.jpg"},
        {home + "/zarp/a.jpg", {"/usr/local/share/zarp/a.jpg", "/usr/share/zarp/a.jpg"}, "/usr/local/share/zarp/a.jpg"},
        {home + "/zarp/cpl.bmp", {"/usr/share/zarp/cpl.bmp"}, "/usr/share/zarp/cpl.bmp"},
        // File by file: another name of the user's does not hide the shared one.
        {home + "/zarp/b.jpg", {home + "/zarp/a.jpg", "/usr/share/zarp/b.jpg"}, "/usr/share/zarp/b.jpg"},
        // Found nowhere: the path as the program built it.
        {home + "/zarp/za.jpg", {"/usr/share/zarp/z.jpg", "/usr/share/za.jpg"}, home + "/zarp/za.jpg"},
        // Only files right inside the install folder are looked up.
        {home + "/zarp.scr", {"/usr/share/zarp.scr"}, home + "/zarp.scr"},
        {home + "/zarp/sub/a.jpg", {"/usr/share/zarp/sub/a.jpg"}, home + "/zarp/sub/a.jpg"},
        {home + "/zarp/../x", {"/usr/share/zarp/../x"}, home + "/zarp/../x"},
        {home + "/zarpa/a.jpg", {"/usr/share/zarpa/a.jpg", "/usr/share/zarp/a.jpg"}, home + "/zarpa/a.jpg"},
        {"a.jpg", {"/usr/share/zarp/a.jpg"}, "a.jpg"},
        {"/tmp/zarp/a.jpg", {"/usr/share/zarp/a.jpg"}, "/tmp/zarp/a.jpg"},
    };
    for (const Case& c : cases) {
        auto exists = [&](const std::string& file) {
            return std::find(c.files.begin(), c.files.end(), file) != c.files.end();
        };
        EXPECT_EQ(posix::LocateDataFile(c.path, home, dirs, exists), c.read) << c.path;
    }
}

// What the program reads through the backend, with a package's shared
// folder in $XDG_DATA_DIRS and one picture of the user's own.
TEST_F(Sandbox, ReadsAreServedFromTheSharedFoldersWhereTheUserHasNoFile) {
    const fs::path home = root_ / "home" / "share", shared = root_ / "usr" / "share";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "none").string().append(":").append(shared.string()).c_str(), 1);
    Spit(shared / "zarp" / "a.jpg", "shared a");
    Spit(shared / "zarp" / "b.jpg", "shared b");
    fs::create_directories(shared / "zarp" / "c.jpg");  // a folder is no file
    Spit(home / "zarp" / "b.jpg", "own b");
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    std::string bytes;
    EXPECT_TRUE(backend.ReadFile(home / "zarp" / "a.jpg", bytes));
    EXPECT_EQ(bytes, "shared a");
    EXPECT_TRUE(backend.FileExists(home / "zarp" / "a.jpg"));
    EXPECT_TRUE(backend.ReadFile(home / "zarp" / "b.jpg", bytes));
    EXPECT_EQ(bytes, "own b");
    EXPECT_FALSE(backend.FileExists(home / "zarp" / "c.jpg"));
    EXPECT_FALSE(backend.ReadFile(home / "zarp" / "c.jpg", bytes));
    EXPECT_EQ(backend.ReadablePath(home / "zarp" / "c.jpg"), (home / "zarp" / "c.jpg").string());
    // The installer writes the user's folder, never the shared one.
    EXPECT_TRUE(backend.CopyFile(home / "zarp" / "a.jpg", home / "zarp" / "d.jpg", false));
    EXPECT_EQ(Slurp(home / "zarp" / "d.jpg"), "shared a");
    EXPECT_FALSE(fs::exists(shared / "zarp" / "d.jpg"));
}

// A broken shared picture is reported with the file that was read.
TEST_F(Sandbox, APictureReportNamesTheSharedFileRead) {
    const fs::path home = root_ / "home" / "share", shared = root_ / "usr" / "share";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", shared.c_str(), 1);
    Spit(shared / "zarp" / "c.jpg", "\x89PNG not a JPEG");
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    vcl::SetBackend(&backend);
    std::string detail;
    try {
        vcl::TJPEGImage image;
        image.LoadFromFile(home / "zarp" / "c.jpg");
    } catch (const rtl::EJPEG& error) {
        detail = error.Detail();
    }
    vcl::SetBackend(nullptr);
    EXPECT_EQ(detail.rfind((shared / "zarp" / "c.jpg").string() + ": ", 0), 0u) << detail;
}

// ---------------------------------------------------------------- XScreenSaver

TEST(HostWindow, IsAskedForOnlyByAShowStart) {
    struct Case {
        std::string commandLine;
        const char* variable;
        std::optional<std::string> request;
    };
    const std::vector<Case> cases = {
        {"zarp /s", "0x3c00007", "0x3c00007"},
        {"zarp /S", "123", "123"},
        {"zarp /s", "", std::nullopt},
        {"zarp /s", nullptr, std::nullopt},
        {"zarp /s -window-id 0x400001", "77", "0x400001"},  // the argument comes first
        {"zarp /s extra -window-id 99", nullptr, "99"},
        {"zarp /s -window-id", nullptr, ""},                // asked for, but no id: refused later
        {"zarp /c", "0x3c00007", std::nullopt},
        {"zarp /p 1234", "0x3c00007", std::nullopt},
        {"zarp /sx", "0x3c00007", std::nullopt},
        {"zarp -window-id 5 /s", nullptr, std::nullopt},
        {"zarp", "0x3c00007", std::nullopt},
        {"zarp /s --window-id 0x400001", "77", "0x400001"},  // as xscreensaver-settings adds it
        {"zarp /s -root", nullptr, "-root"},
        {"zarp /s --root", "", "-root"},
        {"zarp /s -root", "0x3c00007", "0x3c00007"},  // the host's window is the root of hacks
        {"zarp /s -root -window-id 5", nullptr, "5"},
        {"zarp /c -root", nullptr, std::nullopt},
        {"zarp /s ---root", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine + " with " + (c.variable ? c.variable : "(unset)"));
        EXPECT_EQ(x11::HostWindowRequest(c.commandLine, c.variable), c.request);
    }
}

// Hosts that start hacks their own way (xsecurelock's "PROGRAM -root",
// a programs line without "/s") start the show; every other start keeps
// its mode, and a start with no argument and no host window stays none.
TEST(HostWindow, AHacksStartIsTheShowAndNoOtherIs) {
    struct Case {
        std::vector<std::string> arguments;
        const char* variable;
        std::string commandLine;  // of the start as the program sees it
    };
    const std::vector<Case> cases = {
        {{"-root"}, "0x3c00007", "zarp /s -root"},
        {{"-root"}, nullptr, "zarp /s -root"},
        {{"--root"}, "", "zarp /s --root"},
        {{"-window-id", "0x400001"}, nullptr, "zarp /s -window-id 0x400001"},
        {{"--window-id", "77"}, "5", "zarp /s --window-id 77"},
        {{}, "0x3c00007", "zarp /s"},
        {{}, "", "zarp"},
        {{}, nullptr, "zarp"},
        {{"/c"}, "0x3c00007", "zarp /c"},
        {{"/s"}, "0x3c00007", "zarp /s"},
        {{"/p", "12"}, "0x3c00007", "zarp /p 12"},
        {{"-ROOT"}, nullptr, "zarp -ROOT"},
        {{"---root"}, nullptr, "zarp ---root"},
        {{"-window"}, nullptr, "zarp -window"},
        {{"/s", "-root"}, nullptr, "zarp /s -root"},
        {{"x", "-root"}, nullptr, "zarp x -root"},
        {{""}, "0x3c00007", "zarp \"\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"zarp"};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        SCOPED_TRACE(c.commandLine + " with " + (c.variable ? c.variable : "(unset)"));
        const std::string line = x11::StartCommandLine(int(argv.size()), argv.data(), c.variable);
        EXPECT_EQ(line, c.commandLine);
        // What a start made the show then asks for: the host's window, or the root.
        const bool madeTheShow = line.rfind("zarp /s", 0) == 0 && (c.arguments.empty() || c.arguments[0] != "/s");
        if (madeTheShow) {
            EXPECT_TRUE(x11::HostWindowRequest(line, c.variable).has_value());
        }
    }
}

TEST(HostWindow, IdsAreDecimalOrHexAndFitAnXResource) {
    const std::vector<std::pair<std::string, std::optional<unsigned long>>> cases = {
        {"62914567", 62914567},  {"0x3c00007", 0x3c00007}, {"0X3C00007", 0x3c00007}, {"1", 1},
        {"0x1fffffff", 0x1fffffff}, {"0x20000000", std::nullopt}, {"536870912", std::nullopt},
        {"0", std::nullopt},     {"0x0", std::nullopt},    {"", std::nullopt},        {"0x", std::nullopt},
        {"12x", std::nullopt},   {"-5", std::nullopt},     {" 12", std::nullopt},     {"$4D2", std::nullopt},
        {"0x3g", std::nullopt},  {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(x11::ParseWindowId(text), id);
    }
}

// ---------------------------------------------------------------- DPI

// The DPI that desktops publish as Xft.dpi (xrdb's text), else 96.
TEST(ScreenDpi, IsXftDpiOfTheResourcesElse96) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi: 120.4\n", 120},
        {"Xft.dpi: 143.6\n", 144},
        {"*dpi: 110\n", 110},  // as a wildcard names it
        {"Xft.dpi: 0\n", 96},
        {"Xft.dpi: -96\n", 96},
        {"Xft.dpi: 100000\n", 96},
        {"Xft.dpi: big\n", 96},
        {"Xft.dpi: 96x\n", 96},
        {"Xft.dpi:\n", 96},
        {"XTerm*faceName: Mono\n", 96},
        {"", 96},
        {nullptr, 96},
    };
    for (const auto& [resources, dpi] : cases) {
        SCOPED_TRACE(resources ? resources : "(none)");
        EXPECT_EQ(x11::DpiFromResources(resources), dpi);
    }
}

// ---------------------------------------------------------------- work off the GUI thread

TEST(Background, WorkRunsOnAThreadOfItsOwnAndNeverOutlivesItsHandle) {
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    const std::thread::id gui = std::this_thread::get_id();
    for (bool waited : {true, false}) {
        std::thread::id ranOn;
        std::atomic<bool> done{false};
        auto work = backend.RunInBackground([&] {
            ranOn = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        });
        if (waited)
            work->Wait();
        else
            work.reset();
        EXPECT_TRUE(done) << (waited ? "waited" : "dropped");
        EXPECT_NE(ranOn, gui);
    }
}

// ---------------------------------------------------------------- timers

TEST(Timers, ATickThatOverrunsIsFollowedByOneTickNotByAllItMissed) {
    using Clock = std::chrono::steady_clock;
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    struct Ticker : vcl::TimerClient {
        void Tick() override {
            starts.push_back(Clock::now());
            if (starts.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(350));
        }
        std::vector<Clock::time_point> starts;
    } ticker;
    const auto origin = Clock::now();
    backend.SetTimer(&ticker, 100);
    while (ticker.starts.size() < 4) backend.HandleMessage(true);
    backend.KillTimer(&ticker);
    // Expiries at 200, 300 and 400 ms fell into the long first tick; at most
    // one of them is owed, so only two ticks can start well before 500 ms.
    int early = 0;
    for (auto start : ticker.starts)
        if (start - origin < std::chrono::milliseconds(480)) ++early;
    EXPECT_LE(early, 2);
}

TEST(Timers, AKilledTimerTicksNoMore) {
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    struct Once : vcl::TimerClient {
        void Tick() override {
            ++ticks;
            backend->KillTimer(this);
        }
        x11::X11Backend* backend = nullptr;
        int ticks = 0;
    } once;
    once.backend = &backend;
    struct Counter : vcl::TimerClient {
        void Tick() override { ++ticks; }
        int ticks = 0;
    } counter;
    backend.SetTimer(&once, 10);
    backend.SetTimer(&counter, 10);
    while (counter.ticks < 5) backend.HandleMessage(true);
    backend.KillTimer(&counter);
    EXPECT_EQ(once.ticks, 1);
}

TEST(Messages, AQuitIsTakenOnce) {
    char* argv[] = {const_cast<char*>("zarp"), nullptr};
    x11::X11Backend backend(1, argv);
    EXPECT_EQ(backend.HandleMessage(false), vcl::MessageResult::None);
    backend.PostQuit();
    backend.PostQuit();
    EXPECT_EQ(backend.HandleMessage(false), vcl::MessageResult::Quit);
    EXPECT_EQ(backend.HandleMessage(false), vcl::MessageResult::None);
}
