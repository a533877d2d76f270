// The form in which a path reaches Windows' file calls: the long-path
// prefix for an absolute path too long for them, every other path as it is.
#include "rtl/LongPath.h"

#include <gtest/gtest.h>

#include <string>

using rtl::LongPathForm;

namespace {

// n names of nine characters and their separators: 10 * n characters.
std::string Names(int n, const std::string& separator = "\\") {
    // The result starts with a separator and ends without one, so it can follow "C:" directly.
    // Names(2) is "\abcdefghi\abcdefghi".
    std::string names;
    for (int i = 0; i < n; ++i) names += separator + "abcdefghi";
    return names;
}

std::string Repeat(const std::string& text, int n) {
    // Counts copies of the text, not bytes: 244 copies of the Cyrillic letter are 244 UTF-16 units
    // but 488 bytes.
    std::string repeated;
    for (int i = 0; i < n; ++i) repeated += text;
    return repeated;
}

// These strings must stay above the tables: objects at namespace scope are initialised in the
// order they are defined, and the tables are built from them.
const std::string Cyrillic = "\xD0\xA4";    // one UTF-16 unit, two bytes
const std::string Emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units, four bytes
// Begins with a backslash, and is over the limit before a drive or a name is added.
const std::string Long = Names(26);          // 260 characters

// A path and the form expected for it; the first field only labels a failure.
struct Case {
    const char* what;
    std::string path;
    std::string form;
};

// The limit is counted in UTF-16 units. "C:", 24 names, a backslash and four letters make 2 + 240
// + 1 + 4 = 247 and stay; a fifth letter brings the prefix. 123 emoji behind "C:\" are 3 + 246 =
// 249 units. Behind the prefix Windows no longer resolves slashes, dots or doubled separators, so
// that has to be done before it is added, while short paths keep them.
const Case kCases[] = {
    {"a bare name", "system.ini", "system.ini"},
    {"a short absolute path", "C:\\WINDOWS\\zarp\\a.jpg", "C:\\WINDOWS\\zarp\\a.jpg"},
    {"a short one keeps its slashes and dots", "C:/WINDOWS/./zarp//../zarp.scr", "C:/WINDOWS/./zarp//../zarp.scr"},
    {"247 units: the longest without the prefix", "C:" + Names(24) + "\\" + Repeat("x", 4),
     "C:" + Names(24) + "\\" + Repeat("x", 4)},
    {"248 units", "C:" + Names(24) + "\\" + Repeat("x", 5), "\\\\?\\C:" + Names(24) + "\\" + Repeat("x", 5)},
    {"units, not bytes: 247 Cyrillic letters", "C:\\" + Repeat(Cyrillic, 244), "C:\\" + Repeat(Cyrillic, 244)},
    {"an emoji counts two units", "C:\\" + Repeat(Emoji, 123), "\\\\?\\C:\\" + Repeat(Emoji, 123)},
    {"a long path", "C:" + Long + "\\a.jpg", "\\\\?\\C:" + Long + "\\a.jpg"},
    {"a long path in any script", "D:" + Long + "\\" + Cyrillic + Emoji, "\\\\?\\D:" + Long + "\\" + Cyrillic + Emoji},
    {"slashes become backslashes", "c:/" + Names(26, "/").substr(1) + "/a.jpg", "\\\\?\\c:" + Long + "\\a.jpg"},
    {"separators repeated become one", "C:\\\\" + Long + "\\\\/a.jpg", "\\\\?\\C:" + Long + "\\a.jpg"},
    {"'.' is dropped, '..' takes a name back", "C:" + Long + "\\.\\x\\..\\a.jpg", "\\\\?\\C:" + Long + "\\a.jpg"},
    {"'..' never climbs above the drive", "C:\\..\\..\\" + Long.substr(1), "\\\\?\\C:" + Long},
    {"a folder keeps its last separator", "C:" + Long + "\\", "\\\\?\\C:" + Long + "\\"},
    {"a share", "\\\\server\\photos" + Long, "\\\\?\\UNC\\server\\photos" + Long},
    {"a share with slashes", "//server/photos" + Names(26, "/"), "\\\\?\\UNC\\server\\photos" + Long},
    {"'..' never climbs above the share", "\\\\server\\photos\\..\\.." + Long, "\\\\?\\UNC\\server\\photos" + Long},
    {"already prefixed", "\\\\?\\C:" + Long, "\\\\?\\C:" + Long},
    {"already prefixed, a share", "\\\\?\\UNC\\server\\photos" + Long, "\\\\?\\UNC\\server\\photos" + Long},
    {"a device path", "\\\\.\\C:" + Long, "\\\\.\\C:" + Long},
    {"a server without a share", "\\\\" + Repeat("s", 300), "\\\\" + Repeat("s", 300)},
    {"a long relative path", Long.substr(1), Long.substr(1)},
    {"a long path relative to a drive's folder", "C:" + Long.substr(1), "C:" + Long.substr(1)},
    {"a long path from the current drive's root", Long, Long},
};

TEST(LongPath, AbsolutePathsTooLongTakeThePrefixOthersStayAsTheyAre) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The comparison is exact, so a path that needs no prefix must come back unchanged to the
        // last character.
        EXPECT_EQ(LongPathForm(c.path), c.form);
    }
}

}  // namespace

namespace {

// A folder and whether it can be made the current directory; the first field labels a failure.
struct FolderCase {
    const char* what;
    std::string folder;
    bool fits;
};

// A current directory holds its path, a backslash and the NUL in MAX_PATH.
const FolderCase kFolders[] = {
    {"a short folder", "C:\\TEMP", true},
    {"258 units", "C:" + Names(25) + "\\" + Repeat("x", 5), true},
    {"259 units", "C:" + Names(25) + "\\" + Repeat("x", 6), false},
    {"259 units, the backslash among them", "C:" + Names(25) + "\\" + Repeat("x", 5) + "\\", true},
    {"units, not bytes: 258 Cyrillic letters", "C:\\" + Repeat(Cyrillic, 255), true},
    {"an emoji counts two units", "C:\\" + Repeat(Emoji, 128), false},
};

// 258 units plus the backslash and the NUL are just 260. With 259 units it depends on the last
// one: a backslash already there is not added again, so that folder fits, while a letter in its
// place leaves no room. 128 emoji behind "C:\" are 3 + 256 = 259 units and do not fit.
TEST(LongPath, AFolderFitsTheCurrentDirectoryWithABackslashAndTheNul) {
    for (const auto& c : kFolders) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rtl::FitsCurrentDirectory(c.folder), c.fits);
    }
}

}  // namespace
