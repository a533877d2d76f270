// The system's services on Linux, which need no display: the arguments and
// the executable path, folders, the settings file, the instance marker,
// files, work off the GUI thread.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <chrono>
#include <vector>

#include "backends/posix/DataFiles.h"
#include "backends/posix/Folders.h"
#include "backends/posix/PosixSystem.h"
#include "backends/posix/Process.h"
#include "backends/posix/SettingsFile.h"
#include "backends/posix/UserDirs.h"
#include "rtl/SysUtils.h"
#include "vcl/Graphics.h"
#include "vcl/Platform.h"
#include "vcl/Registry.h"
#include "vcl/RegistryValues.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are, so the tests can compare line ends exactly. A missing
// file gives an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the missing parent folders first and replaces what the file held. The stream is a
// temporary, so it is closed and its bytes are written before the next statement runs.
void Spit(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The four bytes in which a DWORD travels through StoredValue, for short test tables.
std::string Dword(int32_t v) { return vcl::DwordBytes(v); }

// A fresh folder, and environment variables put back afterwards.
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarp-posix-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's, which is why the pattern is a local array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            // The value is copied, since a later setenv may make getenv's pointer stale. nullopt
            // stands for a variable that was unset, which is not the same as an empty one.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        // A variable that was unset before is unset again rather than left empty, so the next test
        // starts from the same environment.
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Links are removed and not followed, so a link to the test's own executable or back to
        // the root does no harm to what it leads to.
        fs::remove_all(root_);
    }
    fs::path root_;
    // Filled by SetUp. A test that changes a further variable can add its old value here before
    // the change, and TearDown puts it back too.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The services as the program's entry makes them, for a start as "zarp".
posix::PosixSystem Services() { return posix::PosixSystem({"zarp"}, "zarp"); }

}  // namespace

// ---------------------------------------------------------------- process

// The units see each argument as the program received it, counted up to
// the first empty one.
TEST(Parameters, AreTheArgumentsAsGiven) {
    // The empty argument at index 4 ends the count, so only the three after the program's name are
    // counted, and "/s" behind the gap is not.
    const std::vector<std::string> arguments = {"/usr/bin/zarp", "/c", "with space", "a\"quote\"", "", "/s"};
    posix::PosixSystem services(arguments, arguments[0].c_str());
    const rtl::CommandLine parameters = services.Parameters();
    EXPECT_EQ(parameters.ParamCount(), 3);
    EXPECT_EQ(parameters.ParamStr(1), "/c");
    EXPECT_EQ(parameters.ParamStr(2), "with space");
    EXPECT_EQ(parameters.ParamStr(3), "a\"quote\"");
    // Index 4 lies just past the count, and an empty string is what the units get there.
    EXPECT_EQ(parameters.ParamStr(4), "");
}

TEST_F(Sandbox, ExecutablePathKeepsTheNameOfALinkToItself) {
    // /proc/self/exe leads to the running test, so here the test's own executable plays the
    // program.
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path link = root_ / "Install.exe";
    fs::create_symlink(self, link);
    // The path has a slash and leads to the running file, so the link's own name comes back and
    // not the name of its target.
    EXPECT_EQ(posix::ExecutablePath(link.c_str()), link.string());
    // Started through the search path, or under a name that is another
    // program: the real file.
    EXPECT_EQ(posix::ExecutablePath("zarp"), self);
    // The two cases take different ways to the same answer: "zarp" has no slash and returns before
    // any path is built, while "/bin/sh" is compared with the running file and found to be
    // another.
    EXPECT_EQ(posix::ExecutablePath("/bin/sh"), self);
}

TEST_F(Sandbox, FoldersFollowTheXdgVariablesWhenAbsolute) {
    // The expected defaults are built from this folder, so the result does not depend on who runs
    // the test.
    setenv("HOME", (root_ / "home").c_str(), 1);
    struct Case {
        const char* value;  // nullptr: unset
        std::string data, config;
    };
    const std::string home = (root_ / "home").string();
    // Unset, empty and relative values all count as not given and lead to the defaults under HOME.
    // An absolute one is used, less its trailing slash, so "/x/y/" and "/x/y" give the same paths.
    const std::vector<Case> cases = {
        {nullptr, home + "/.local/share", home + "/.config/zarp/settings.ini"},
        {"", home + "/.local/share", home + "/.config/zarp/settings.ini"},
        {"relative/dir", home + "/.local/share", home + "/.config/zarp/settings.ini"},
        {"/x/y/", "/x/y", "/x/y/zarp/settings.ini"},
        {"/x/y", "/x/y", "/x/y/zarp/settings.ini"},
    };
    for (const Case& c : cases) {
        // Both variables get the same value, as DataHome and SettingsPath each follow a different
        // one of them.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (c.value)
                setenv(name, c.value, 1);
            else
                unsetenv(name);
        }
        // The streamed text names the failing case; a null pointer must not be streamed, hence the
        // "(unset)".
        EXPECT_EQ(posix::DataHome(), c.data) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(posix::SettingsPath(), c.config) << (c.value ? c.value : "(unset)");
    }
}

// ---------------------------------------------------------------- settings text

// As the registry stores a DWORD, on any machine: four bytes, the least
// significant first.
TEST(SettingsText, DwordIsFourBytesLeastSignificantFirst) {
    // Each literal comes with its length, so that strings with NUL bytes in them are compared
    // whole.
    EXPECT_EQ(vcl::DwordBytes(0x12345678), std::string("\x78\x56\x34\x12", 4));
    // -2 is 0xFFFFFFFE in two's complement, so the byte FE comes first.
    EXPECT_EQ(vcl::DwordBytes(-2), std::string("\xFE\xFF\xFF\xFF", 4));
    // The bytes read as 0x80000001: the sign sits in the last byte, and the value is one above the
    // smallest.
    EXPECT_EQ(vcl::DwordValue(std::string("\x01\x00\x00\x80", 4)), INT32_MIN + 1);
    for (int32_t v : {0, 1, -1, 10, INT32_MAX, INT32_MIN}) EXPECT_EQ(vcl::DwordValue(vcl::DwordBytes(v)), v);
    // Three or five bytes are no DWORD. The value is refused rather than padded or cut.
    EXPECT_EQ(vcl::DwordValue(std::string("\x01\x00\x00", 3)), std::nullopt);
    EXPECT_EQ(vcl::DwordValue(std::string(5, '\0')), std::nullopt);
}

TEST(SettingsText, ReadsValuesOfTheirOwnSectionOnly) {
    // The text sets traps for the search: the same name in another section, a commented line,
    // blanks around the equals sign, and a section and a name that differ from the request in case
    // only.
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
    // The numbers stand at the edges of 32 bits: 2147483647 and -2147483648 are read, 2147483648
    // is one too many. "12x" fails on its last character, and in "name" only the first equals sign
    // separates.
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
        // Stops the test here, since the lines below look into both optionals.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.name;
        if (!value) continue;
        EXPECT_EQ(value->type, c.expected->type) << c.name;
        EXPECT_EQ(value->data, c.expected->data) << c.name;
    }
    EXPECT_TRUE(posix::HasSection(text, key));
    // "Software" is only the beginning of the section's name, and a beginning must not match.
    EXPECT_FALSE(posix::HasSection(text, "Software"));
    EXPECT_FALSE(posix::FindValue(text, "Software", "delay"));
}

TEST(SettingsText, WritingKeepsEveryOtherLine) {
    const std::string key = "Software\\zarp";
    // The comment line, the blank line and the second section must come through each write
    // unchanged. "scaling" stands in [Other] only, so setting it under the first key has to add a
    // line and leave that one alone.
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
    // The length 5 takes the closing NUL along, as a registry string may have one; it does not
    // reach the line.
    EXPECT_EQ(posix::WithValue(before, key, "name", {vcl::REG_SZ, std::string("text\0", 5)}),
              "# mine\n[Software\\zarp]\ndelay=dword:10\nname=sz:text\n\n[Other]\nscaling=dword:1\n");
    // Windows line ends stay Windows line ends; a last line without one gets one.
    EXPECT_EQ(posix::WithValue("[Software\\zarp]\r\na=dword:1", key, "b", {vcl::REG_DWORD, Dword(2)}),
              "[Software\\zarp]\r\na=dword:1\r\nb=dword:2\r\n");
    // A last header ending in a lone CR is a header before and after the write,
    // so the new value goes into its own section, not under that header.
    const auto written = posix::WithValue("[Software\\zarp]\na=dword:1\n[Other]\r", key, "b", {vcl::REG_DWORD, Dword(2)});
    ASSERT_TRUE(written);
    // The last line is left byte for byte, without a newline added after its lone CR.
    EXPECT_EQ(*written, "[Software\\zarp]\na=dword:1\nb=dword:2\n[Other]\r");
    EXPECT_TRUE(posix::FindValue(*written, key, "b"));
    // The reader must agree with the writer on where a section starts, so the result is also
    // searched under the other header.
    EXPECT_FALSE(posix::FindValue(*written, "Other", "b"));
    // Two CRs: the line is no header, and a newline after it must not make it one.
    const auto afterTwo = posix::WithValue("[Software\\zarp]\n[Other]\r\r", key, "b", {vcl::REG_DWORD, Dword(3)});
    ASSERT_TRUE(afterTwo);
    // Reads the value back instead of comparing text: had the line with two CRs become a header,
    // the value would not be found under its key.
    EXPECT_EQ(posix::FindValue(*afterTwo, key, "b")->data, Dword(3));
}

// Each refusal is a nullopt and not a changed text, so a caller has nothing wrong to write to the
// file.
TEST(SettingsText, RefusesWhatCannotBeWritten) {
    const std::string text = "[Software\\zarp]\n";
    const std::string key = "Software\\zarp";
    EXPECT_FALSE(posix::WithValue("", key, "delay", {vcl::REG_DWORD, Dword(1)}));  // no section
    EXPECT_FALSE(posix::WithValue(text, key, "delay", {vcl::REG_DWORD, "abc"}));   // not four bytes
    // The name would end at its own equals sign when the line is read back, and an empty name
    // could not be found again.
    EXPECT_FALSE(posix::WithValue(text, key, "a=b", {vcl::REG_DWORD, Dword(1)}));
    EXPECT_FALSE(posix::WithValue(text, key, "", {vcl::REG_DWORD, Dword(1)}));
    EXPECT_FALSE(posix::WithValue(text, key, "name", {vcl::REG_SZ, "two\nlines"}));
    // Encode knows REG_DWORD and REG_SZ only; a value of type 3 has no form in the file.
    EXPECT_FALSE(posix::WithValue(text, key, "blob", {3, "xyz"}));
}

TEST(SettingsText, AddsASectionOnce) {
    // The last line has no newline. It gets one first, then comes the blank line, then the header,
    // so the old value is not joined to it.
    const std::string once = posix::WithSection("[A]\nx=dword:1", "Software\\zarp");
    EXPECT_EQ(once, "[A]\nx=dword:1\n\n[Software\\zarp]\n");
    // A section that differs only in case is the same one, so the text comes back unchanged.
    EXPECT_EQ(posix::WithSection(once, "SOFTWARE\\ZARP"), once);
    // An empty text has nothing to be set apart from and gets no blank line at its start.
    EXPECT_EQ(posix::WithSection("", "Software\\zarp"), "[Software\\zarp]\n");
}

// ---------------------------------------------------------------- the store

class Store : public Sandbox {
protected:
    void SetUp() override {
        // Must come first: it makes root_ and saves the old XDG_CONFIG_HOME, which the next line
        // replaces.
        Sandbox::SetUp();
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // From here on TRegistry works through services_, and so on the file in the sandbox.
        vcl::SetPlatform(&services_, nullptr);
    }
    void TearDown() override {
        // The platform is taken away before services_ is destroyed with the fixture, so no pointer
        // to it is left behind.
        vcl::SetPlatform(nullptr, nullptr);
        Sandbox::TearDown();
    }
    // The place SettingsPath gives for the XDG_CONFIG_HOME set above, built by hand so that the
    // tests do not rely on that function.
    fs::path File() const { return root_ / "config" / "zarp" / "settings.ini"; }
    posix::PosixSystem services_ = Services();
};

TEST_F(Store, TheKeyExistsExactlyWhenItsSectionDoes) {
    vcl::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey("Software\\zarp", false));
    // A failed opening without leave to create must leave no trace, not even an empty file.
    EXPECT_FALSE(fs::exists(File()));
    // The folders "config" and "config/zarp" do not exist yet, so this also checks that writing
    // makes them.
    ASSERT_TRUE(registry.OpenKey("Software\\zarp", true));
    EXPECT_EQ(Slurp(File()), "[Software\\zarp]\n");
    // A second object has nothing from the first, so it can find the key only by way of the file.
    vcl::TRegistry again;
    EXPECT_TRUE(again.OpenKey("Software\\zarp", false));
}

TEST_F(Store, IntegersGoInAndComeBackOut) {
    // The key starts with a value of another type and is followed by a second section, so the
    // whole-file comparison below shows that neither is touched.
    Spit(File(), "; kept\n[Software\\zarp]\nname=sz:text\n\n[Else]\nk=v\n");
    vcl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\zarp", false));
    registry.WriteInteger("delay", 10);
    registry.WriteInteger("scaling", -50);
    EXPECT_EQ(registry.ReadInteger("delay"), 10);
    EXPECT_EQ(registry.ReadInteger("scaling"), -50);
    // The new values stand in the order they were written, after "name" and above the blank line
    // that parts the sections.
    EXPECT_EQ(Slurp(File()), "; kept\n[Software\\zarp]\nname=sz:text\ndelay=dword:10\nscaling=dword:-50\n\n[Else]\nk=v\n");
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Store, ReadFailuresCarryTheUsualTexts) {
    // "name" can be read but is a string; "bad" has the prefix of a number without being one;
    // "scaling" is not there at all. The last two both come out of FindValue as nullopt, so they
    // share one message.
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
            // Reached only when no exception came; without it a read that wrongly succeeds would
            // pass unnoticed.
            ADD_FAILURE() << c.name << " was read";
        } catch (const rtl::ERegistryException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// A folder's path as Linux has it: any bytes but NUL, UTF-8 or not; stored
// on its line and read back exactly, blanks at its end included.
TEST_F(Store, TextsComeBackExactlyOrAreRefusedWithTheUsualText) {
    Spit(File(), "[Software\\zarp]\ndelay=dword:10\n\n[Else]\nk=v\n");
    vcl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\zarp", false));
    // Characters with a meaning elsewhere in an ini file (quotes, equals, semicolon, brackets)
    // must be plain text after "sz:". The path of 200000 letters is long but within the file's 1
    // MB, and the empty text is a value, not a missing one.
    const std::vector<std::string> exact = {
        "/home/u/Pictures",
        "/home/u/ends in blanks \t ",
        " /starts with one",
        "/home/u/\"quoted\" and 'single' = ; # [x]",
        "/home/u/\xFF\xFE not UTF-8 \xC3(",
        "/home/u/" + std::string(200000, 'p'),
        "",
    };
    for (const std::string& text : exact) {
        registry.WriteString("folder", text);
        // Only the first 40 bytes go into the message, or a failure of the long text would flood
        // the output.
        EXPECT_EQ(registry.ReadString("folder"), text) << text.substr(0, 40);
        // The number beside it is read each time, to show that replacing the text damages no
        // neighbour.
        EXPECT_EQ(registry.ReadInteger("delay"), 10);
    }
    const std::string before = Slurp(File());
    // The first two are refused because a line break would split the line. The third has no bad
    // character, but its 1048576 letters fill the limit alone, and the rest of the file takes the
    // text over it.
    for (const std::string& text : {std::string("/two\nlines"), std::string("/a\rb"), std::string(1 << 20, 'x')}) {
        try {
            registry.WriteString("folder", text);
            ADD_FAILURE() << "stored " << text.substr(0, 20);
        } catch (const rtl::ERegistryException& e) {
            // The cause does not show in the message: a text that cannot be encoded and a file
            // that would grow too large read the same.
            EXPECT_EQ(e.Message(), "Failed to set data for 'folder'");
        }
        EXPECT_EQ(Slurp(File()), before) << "the file is left as it was";
    }
    // Deleting takes the line away and keeps every other.
    EXPECT_TRUE(registry.DeleteValue("FOLDER"));
    // The text was stored as "folder" and deleted as "FOLDER". What remains is the file as it was
    // before the first write.
    EXPECT_EQ(Slurp(File()), "[Software\\zarp]\ndelay=dword:10\n\n[Else]\nk=v\n");
    // The line is gone, so a second deletion has nothing to take and says so.
    EXPECT_FALSE(registry.DeleteValue("folder"));
    EXPECT_FALSE(registry.ValueExists("folder"));
}

TEST(SettingsText, DeletingTakesEveryLineOfTheNameInItsSectionOnly) {
    // The name stands twice in the section, in different case. Taking only one line away would let
    // the other show through as the value.
    const std::string text = "[Software\\zarp]\nfolder=sz:/a\nx=1\nFolder=sz:/b\n[Other]\nfolder=sz:/c\n";
    EXPECT_EQ(posix::WithoutValue(text, "Software\\zarp", "folder"), "[Software\\zarp]\nx=1\n[Other]\nfolder=sz:/c\n");
    EXPECT_FALSE(posix::WithoutValue(text, "Software\\zarp", "missing"));
    EXPECT_FALSE(posix::WithoutValue(text, "Nowhere", "folder"));
}

TEST_F(Store, AFileThatCannotBeReadOpensNoKey) {
    // Reading a folder fails, and that is not the same as a missing file. Were it taken for an
    // empty text, the key would seem free to be created.
    fs::create_directories(File());  // a folder where the file should be
    vcl::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey("Software\\zarp", true));
}

// ---------------------------------------------------------------- the user's folders

TEST(UserDirs, AreReadAsTheFormatIsDocumentedNeverRun) {
    struct Case {
        const char* text;
        std::optional<std::string> pictures;
    };
    // In the second case the blanks before the name and around the equals sign are skipped and the
    // closing slash goes. In the fourth the file holds a backslash before the quote, so the quote
    // joins the name. The refused ones fail at their first odd character: no slash or $HOME at the
    // start, a letter right after $HOME, or a missing quote.
    const std::vector<Case> cases = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR = \"/srv/photos/\"\n",
         "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME\"", "/home/u"},
        {"XDG_PICTURES_DIR=\"$HOME/a\\\"b\"", "/home/u/a\"b"},
        {"XDG_PICTURES_DIR=\"$HOME/one\"\nXDG_PICTURES_DIR=\"$HOME/two\"", "/home/u/two"},  // the last one wins
        {"XDG_PICTURES_DIR=\"relative/x\"", std::nullopt},
        {"XDG_PICTURES_DIR=\"$(touch /tmp/zarp-ran)\"", std::nullopt},
        {"XDG_PICTURES_DIR=\"$HOMEX/a\"", std::nullopt},
        {"XDG_PICTURES_DIR=$HOME/unquoted", std::nullopt},
        {"XDG_PICTURES_DIR=\"$HOME/unclosed", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(posix::UserDirFromText(c.text, "PICTURES", "/home/u"), c.pictures) << c.text;
}

TEST_F(Sandbox, ThePicturesFolderIsTheNamedOneThenPicturesThenHome) {
    // Both are paths only; config is not created until the file is written into it, so the first
    // two checks run without it.
    const fs::path home = root_ / "home", config = root_ / "config";
    fs::create_directories(home);
    // Home is the last resort and is returned without a check of its own.
    EXPECT_EQ(posix::PicturesFolder(home, config), home) << "no file, no ~/Pictures";
    fs::create_directories(home / "Pictures");
    EXPECT_EQ(posix::PicturesFolder(home, config), home / "Pictures");
    Spit(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // The file now names Bilder, but a name alone is not enough: the chooser would open on
    // nothing, so ~/Pictures still wins.
    EXPECT_EQ(posix::PicturesFolder(home, config), home / "Pictures") << "the named folder does not exist";
    fs::create_directories(home / "Bilder");
    // Both folders exist now, and the one the file names comes before ~/Pictures.
    EXPECT_EQ(posix::PicturesFolder(home, config), home / "Bilder");
}

// ---------------------------------------------------------------- the marker

TEST(InstanceMarker, IsHeldUntilClosed) {
    posix::PosixSystem services = Services();
    // The process id in the name keeps test runs at the same time from seeing each other's
    // markers.
    const std::string name = "ZarpTestMarker" + std::to_string(getpid());
    // Starts as the opposite of what is expected, so the check below shows that the call really
    // sets it.
    bool exists = true;
    vcl::HANDLE first = services.CreateSemaphore(name, exists);
    ASSERT_GT(first, 0);
    EXPECT_FALSE(exists);
    vcl::HANDLE second = services.CreateSemaphore(name, exists);
    // A marker that is already held still gives a usable handle; only the flag tells the second
    // caller that it is not the first.
    EXPECT_GT(second, 0);
    EXPECT_TRUE(exists);
    services.CloseHandle(second);
    services.CloseHandle(first);
    // Both handles are closed by now, so the name must be free and the marker counts as new again.
    vcl::HANDLE third = services.CreateSemaphore(name, exists);
    EXPECT_GT(third, 0);
    EXPECT_FALSE(exists);
    services.CloseHandle(third);
}

TEST(InstanceMarker, VanishesWhenItsHolderIsKilled) {
    const std::string name = "ZarpTestKilled" + std::to_string(getpid());
    // The child reports through this pipe once it has the marker, so the parent need not guess how
    // long that takes.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block: it would otherwise go on to run the rest of the tests a
    // second time.
    if (child == 0) {
        posix::PosixSystem services = Services();
        bool exists = false;
        services.CreateSemaphore(name, exists);
        // 'k' says that the marker was new to the child; 'x' would mean that someone held it
        // before.
        char byte = exists ? 'x' : 'k';
        (void)!write(ready[1], &byte, 1);
        // Sleeps with the marker held until the parent's SIGKILL ends it.
        for (;;) pause();
    }
    char byte = 0;
    // Blocks until the child has written, so the next lines run only when the marker is held.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'k');
    posix::PosixSystem services = Services();
    bool exists = false;
    // Only a probe: the handle is closed at once, so that this process does not keep the marker
    // alive itself.
    services.CloseHandle(services.CreateSemaphore(name, exists));
    EXPECT_TRUE(exists);
    // SIGKILL cannot be caught and no destructor runs, so the marker has to go without any help
    // from its holder.
    kill(child, SIGKILL);
    // Waits until the child has really ended; kill alone only sends the signal, and the check
    // after it could come too early.
    waitpid(child, nullptr, 0);
    vcl::HANDLE after = services.CreateSemaphore(name, exists);
    EXPECT_GT(after, 0);
    EXPECT_FALSE(exists);
    close(ready[0]);
    close(ready[1]);
}

// Markers of one name keep apart by scope (the windowing's display and
// host window): a host with a window on each monitor runs one show in each.
TEST(InstanceMarker, KeepsApartByScope) {
    const std::string name = "ZarpTestScope" + std::to_string(getpid());
    // Three services in one process stand for three instances: the first and the third share a
    // scope, the second has another.
    posix::PosixSystem first = Services(), second = Services(), third = Services();
    first.SetInstanceScope(":7/100");
    second.SetInstanceScope(":7/200");
    third.SetInstanceScope(":7/100");
    bool exists = true;
    const vcl::HANDLE held = first.CreateSemaphore(name, exists);
    // The marker has to be held during the next two probes, or the third would find it free as
    // well.
    ASSERT_GT(held, 0);
    EXPECT_FALSE(exists);
    // Same name but scope 200 instead of 100, so this one sees no earlier instance.
    second.CloseHandle(second.CreateSemaphore(name, exists));
    EXPECT_FALSE(exists);
    // The same scope as the first, whose handle is still open, so the marker exists.
    third.CloseHandle(third.CreateSemaphore(name, exists));
    EXPECT_TRUE(exists);
    first.CloseHandle(held);
    // The parts are joined with slashes, and the slash within the scope stays as it is.
    EXPECT_EQ(posix::MarkerName("Zarp", 1000, ":0/4194311"), "Zarp/1000/:0/4194311");
}

// ---------------------------------------------------------------- files

TEST_F(Sandbox, CopyFileKeepsModeAndHonoursFailIfExists) {
    posix::PosixSystem services = Services();
    const fs::path from = root_ / "Install.exe", to = root_ / "zarp.scr";
    Spit(from, "program");
    // The target below is made without the execute bit, so finding it there later proves that the
    // mode came from the source.
    chmod(from.c_str(), 0755);
    Spit(to, "old");
    // With the last argument true an existing target is a failure, and its content must stay.
    EXPECT_FALSE(services.CopyFile(from, to, true));
    EXPECT_EQ(Slurp(to), "old");
    EXPECT_TRUE(services.CopyFile(from, to, false));
    EXPECT_EQ(Slurp(to), "program");
    EXPECT_EQ(fs::status(to).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // The same argument does no harm when the target is not there yet.
    EXPECT_TRUE(services.CopyFile(from, root_ / "new.scr", true));
    EXPECT_FALSE(services.CopyFile(root_ / "missing", root_ / "x", false));
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(root_ / "x"));
    // Only the three files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3);
}

TEST_F(Sandbox, FoldersAreNeitherFilesNorReadable) {
    posix::PosixSystem services = Services();
    // Filled beforehand to show that a failed read empties it, so a caller cannot take old bytes
    // for the file's.
    std::string bytes = "left over";
    EXPECT_FALSE(services.FileExists(root_));
    EXPECT_FALSE(services.ReadFile(root_, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(services.CreateDirectory(root_ / "zarp"));
    // The folder is there from the line above; creating it again is a failure, not a silent
    // success.
    EXPECT_FALSE(services.CreateDirectory(root_ / "zarp"));
    // The third byte is NUL, and the length 4 keeps what follows it. The comparison below would
    // fail if the read stopped there.
    Spit(root_ / "zarp" / "a.jpg", std::string("\xFF\xD8\0x", 4));
    EXPECT_TRUE(services.FileExists(root_ / "zarp" / "a.jpg"));
    EXPECT_TRUE(services.ReadFile(root_ / "zarp" / "a.jpg", bytes));
    EXPECT_EQ(bytes, std::string("\xFF\xD8\0x", 4));
}

TEST_F(Sandbox, TheInstallFolderCanBeMadeBeforeTheDataHomeExists) {
    // Neither "fresh" nor "share" exists, so the next call has to make three levels at once.
    setenv("XDG_DATA_HOME", (root_ / "fresh" / "share").c_str(), 1);
    posix::PosixSystem services = Services();
    EXPECT_TRUE(services.CreateDirectory(root_ / "fresh" / "share" / "zarp"));
    EXPECT_TRUE(fs::is_directory(root_ / "fresh" / "share" / "zarp"));
    // Elsewhere a missing parent is still a failure.
    EXPECT_FALSE(services.CreateDirectory(root_ / "other" / "zarp"));
    // The failed call must not leave the parent behind half made.
    EXPECT_FALSE(fs::exists(root_ / "other"));
}

// ---------------------------------------------------------------- data files

TEST(DataFiles, DataDirsAreTheAbsoluteFoldersOfTheVariableInOrder) {
    struct Case {
        const char* value;  // nullptr: unset
        std::vector<std::string> folders;
    };
    // Unset and empty give the two default folders. Otherwise the list is split at the colons:
    // slashes at an end go, and empty or relative parts are dropped. "relative" and ":" leave
    // nothing, which is not replaced by the defaults.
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
        // Stands for the whole disk in its case. The lookup asks only through the function it is
        // given, so no real file matters.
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
        // Compares whole paths as text, so a path is found only if it is spelled exactly as
        // listed.
        auto exists = [&](const std::string& file) {
            return std::find(c.files.begin(), c.files.end(), file) != c.files.end();
        };
        EXPECT_EQ(posix::LocateDataFile(c.path, home, dirs, exists), c.read) << c.path;
    }
}

// What the program reads through the services, with a package's shared
// folder in $XDG_DATA_DIRS and one picture of the user's own.
TEST_F(Sandbox, ReadsAreServedFromTheSharedFoldersWhereTheUserHasNoFile) {
    const fs::path home = root_ / "home" / "share", shared = root_ / "usr" / "share";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The first folder of the list does not exist, so each shared file is found only if the search
    // goes on to the second.
    setenv("XDG_DATA_DIRS", (root_ / "none").string().append(":").append(shared.string()).c_str(), 1);
    Spit(shared / "zarp" / "a.jpg", "shared a");
    Spit(shared / "zarp" / "b.jpg", "shared b");
    fs::create_directories(shared / "zarp" / "c.jpg");  // a folder is no file
    // b.jpg exists in both places with different bytes, so the content tells which of the two was
    // read.
    Spit(home / "zarp" / "b.jpg", "own b");
    posix::PosixSystem services = Services();
    std::string bytes;
    EXPECT_TRUE(services.ReadFile(home / "zarp" / "a.jpg", bytes));
    EXPECT_EQ(bytes, "shared a");
    // Existence must follow the same search as reading, or the program would skip a file that it
    // could read.
    EXPECT_TRUE(services.FileExists(home / "zarp" / "a.jpg"));
    EXPECT_TRUE(services.ReadFile(home / "zarp" / "b.jpg", bytes));
    EXPECT_EQ(bytes, "own b");
    // The only c.jpg is a folder, so neither the check nor the read accepts it.
    EXPECT_FALSE(services.FileExists(home / "zarp" / "c.jpg"));
    EXPECT_FALSE(services.ReadFile(home / "zarp" / "c.jpg", bytes));
    // With nothing found the path stays as it was asked for, so a message names the place the
    // program meant.
    EXPECT_EQ(services.ReadablePath(home / "zarp" / "c.jpg"), (home / "zarp" / "c.jpg").string());
    // The installer writes the user's folder, never the shared one.
    EXPECT_TRUE(services.CopyFile(home / "zarp" / "a.jpg", home / "zarp" / "d.jpg", false));
    // The source was found in the shared folder although it was named in the user's own; the
    // target was written just where it was named.
    EXPECT_EQ(Slurp(home / "zarp" / "d.jpg"), "shared a");
    EXPECT_FALSE(fs::exists(shared / "zarp" / "d.jpg"));
}

// A broken shared picture is reported with the file that was read.
TEST_F(Sandbox, APictureReportNamesTheSharedFileRead) {
    const fs::path home = root_ / "home" / "share", shared = root_ / "usr" / "share";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", shared.c_str(), 1);
    // The bytes do not begin as a JPEG does, so the file is found and read but decoding it has to
    // fail.
    Spit(shared / "zarp" / "c.jpg", "\x89PNG not a JPEG");
    posix::PosixSystem services = Services();
    vcl::SetPlatform(&services, nullptr);
    // Stays empty when no exception comes, and the last check then fails.
    std::string detail;
    try {
        vcl::TJPEGImage image;
        image.LoadFromFile(home / "zarp" / "c.jpg");
    } catch (const rtl::EJPEG& error) {
        detail = error.Detail();
    }
    // Taken away before the check and before services ends, as it points to a local object.
    vcl::SetPlatform(nullptr, nullptr);
    // rfind from position 0 can only match at the very start, so this asks whether the report
    // begins with the shared file's path.
    EXPECT_EQ(detail.rfind((shared / "zarp" / "c.jpg").string() + ": ", 0), 0u) << detail;
}

// ---------------------------------------------------------------- work off the GUI thread

TEST(Background, WorkRunsOnAThreadOfItsOwnAndNeverOutlivesItsHandle) {
    posix::PosixSystem services = Services();
    const std::thread::id gui = std::this_thread::get_id();
    // The first round waits for the work, the second drops its handle. Both must return only when
    // the work is done.
    for (bool waited : {true, false}) {
        // A plain variable is enough, as it is read only after the work has ended. The work holds
        // references to these locals, so it must not run on past this round.
        std::thread::id ranOn;
        std::atomic<bool> done{false};
        auto work = services.RunInBackground([&] {
            ranOn = std::this_thread::get_id();
            // Gives the main thread time to get ahead; a handle that did not wait would then find
            // done still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        });
        if (waited)
            work->Wait();
        else
            work.reset();
        // Tells a handle that waits when dropped from one that merely lets go of its thread.
        EXPECT_TRUE(done) << (waited ? "waited" : "dropped");
        EXPECT_NE(ranOn, gui);
    }
}


// ---------------------------------------------------------------- a folder of pictures, the show's state

namespace {

// Sorted by name, because a folder is read in no fixed order. The folder's own identity comes back
// through the second argument.
std::map<std::string, vcl::FolderEntry> Listed(const fs::path& folder, vcl::FileIdentity& identity) {
    std::vector<vcl::FolderEntry> entries;
    EXPECT_TRUE(posix::ListFolder(folder.string(), identity, entries)) << folder;
    std::map<std::string, vcl::FolderEntry> byName;
    for (const vcl::FolderEntry& entry : entries) byName[entry.name] = entry;
    return byName;
}

}  // namespace

// A real tree: links are followed (to what they lead to), a dot hides, a
// folder reached through a link has the identity of the folder itself.
TEST_F(Sandbox, AFolderIsListedWithLinksFollowedAndDotsHidden) {
    Spit(root_ / "a.jpg", "");
    Spit(root_ / ".hidden.jpg", "");
    Spit(root_ / "Trip" / "b.jpg", "");
    // Makes a circle: Trip/loop leads back to the folder that holds Trip.
    fs::create_directory_symlink(root_, root_ / "Trip" / "loop");
    fs::create_symlink(root_ / "a.jpg", root_ / "link.jpg");
    fs::create_symlink(root_ / "nowhere", root_ / "dangling");
    vcl::FileIdentity top, trip, loop;
    const auto entries = Listed(root_, top);
    // The five are a.jpg, .hidden.jpg, Trip, link.jpg and dangling. b.jpg lies one level down and
    // is not among them, and neither are "." and "..".
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.at("a.jpg").kind, vcl::FolderEntry::File);
    EXPECT_FALSE(entries.at("a.jpg").hidden);
    // Hidden files are listed and only marked, so the caller decides what to do with them.
    EXPECT_TRUE(entries.at(".hidden.jpg").hidden);
    EXPECT_EQ(entries.at("Trip").kind, vcl::FolderEntry::Folder);
    EXPECT_EQ(entries.at("link.jpg").kind, vcl::FolderEntry::File);
    // The link's target does not exist, so it is neither file nor folder, but it is still listed
    // and does not make the listing fail.
    EXPECT_EQ(entries.at("dangling").kind, vcl::FolderEntry::Other);
    EXPECT_EQ(Listed(root_ / "Trip", trip).at("loop").kind, vcl::FolderEntry::Folder);
    Listed(root_ / "Trip" / "loop", loop);
    // The same folder by another path has the same identity, by which a walk through the tree can
    // notice that it is going round in a circle.
    EXPECT_EQ(loop, top);
    EXPECT_NE(trip, top);
    std::vector<vcl::FolderEntry> none;
    vcl::FileIdentity unused;
    EXPECT_FALSE(posix::ListFolder((root_ / "missing").string(), unused, none));
}

// The cache folder is made for the user alone; the state file's lock keeps
// out another process until it is given back.
TEST_F(Sandbox, TheStateFileLivesInTheCacheFolderUnderALockOfItsOwn) {
    // SetUp does not save this variable, so its old value is added before the change and TearDown
    // puts it back with the others.
    saved_.emplace_back("XDG_CACHE_HOME", std::getenv("XDG_CACHE_HOME") ? std::optional<std::string>(std::getenv("XDG_CACHE_HOME")) : std::nullopt);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    const std::string folder = posix::CacheFolder();
    EXPECT_EQ(folder, (root_ / "cache" / "zarp").string());
    // Asking for the path has also made the folder, with all rights for the owner and none for
    // others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", root_.c_str(), 1);
    // Without the variable the folder falls back to .cache under HOME. The rest of the test goes
    // on in the first folder, whose path was kept.
    EXPECT_EQ(posix::CacheFolder(), (root_ / ".cache" / "zarp").string());

    const std::string log = folder + "/deck.txt";
    // The file does not exist yet, so the first append also creates it.
    ASSERT_TRUE(posix::AppendToFile(log, "head\n"));
    ASSERT_TRUE(posix::AppendToFile(log, "a.jpg\n"));
    std::string part;
    // "head" and its newline are 5 bytes, so offset 5 is the start of the second line. Asking for
    // 100 bytes when 6 are left gives those 6.
    ASSERT_TRUE(posix::ReadFilePart(log, 5, 100, part));
    EXPECT_EQ(part, "a.jpg\n");
    // Offset 100 is past the end of the 11 bytes: a success with nothing to read, not an error.
    ASSERT_TRUE(posix::ReadFilePart(log, 100, 100, part));
    EXPECT_EQ(part, "");

    const intptr_t lock = posix::LockFile(log + ".lock");
    // Zero is the value for a lock that could not be had.
    ASSERT_NE(lock, 0);
    // Tries the lock from a child process and tells by its exit code whether it was refused.
    auto lockedElsewhere = [&] {
        const pid_t child = fork();
        if (child == 0) {
            // Opened anew, because flock belongs to the open file: through a descriptor inherited
            // from the parent the child would share the lock instead of meeting it.
            const int fd = open((log + ".lock").c_str(), O_RDWR);
            // LOCK_NB makes a held lock fail at once instead of waiting. _exit ends the child
            // without the test program's own clean-up.
            _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WEXITSTATUS(status) == 1;
    };
    EXPECT_TRUE(lockedElsewhere());
    posix::UnlockFile(lock);
    // Shows that the lock was given back, and that the child can open the file and lock it when
    // nobody holds it.
    EXPECT_FALSE(lockedElsewhere());
}
