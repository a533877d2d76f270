// The preview, the settings dialog, the installer and the answers on a
// terminal, end to end.
#include "EndToEnd.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------- preview

TEST_F(EndToEnd, PreviewPaintsIntoAnotherProgramsWindowUntilItGoes) {
    const uint32_t quarters[4] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040};
    std::ofstream(root_ / "data" / "zarp" / "cpl.bmp", std::ios::binary) << QuarteredBitmap(100, 80, quarters);
    struct Case {
        bool hex;      // the handle as "$" hex, else decimal
        bool destroy;  // else hidden
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        const Window window = MakeWindow(100, 200, 152, 112);
        char id[32];
        std::snprintf(id, sizeof id, c.hex ? "$%lX" : "%lu", window);
        SCOPED_TRACE(id);
        auto preview = Run({kProgram, "/p", id});
        // The bitmap unscaled from the corner, black beyond it.
        const bool painted = WaitUntil([&] {
            const Picture p = Pixels(window);
            return p.width == 152 && Near(p.at(10, 10), quarters[0]) && Near(p.at(90, 10), quarters[1]) &&
                   Near(p.at(10, 70), quarters[2]) && Near(p.at(99, 79), quarters[3]) && p.at(100, 10) == 0 &&
                   p.at(151, 111) == 0 && p.at(10, 80) == 0;
        });
        EXPECT_TRUE(painted);
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(preview->Running());
        if (c.destroy)
            XDestroyWindow(display_, window);
        else
            XUnmapWindow(display_, window);
        XSync(display_, False);
        EXPECT_EQ(preview->WaitExit(kPatience), 0);
        if (!c.destroy) XDestroyWindow(display_, window);
    }
}

// ---------------------------------------------------------------- settings dialog

TEST_F(EndToEnd, SettingsDialogWorksFromTheKeyboardAloneAndStoresClampedValues) {
    struct Case {
        std::string name;
        std::string stored;  // the settings file before, "" for none
        std::vector<std::vector<std::string>> input;
        std::string delay, scaling;
    };
    const std::vector<Case> cases = {
        // The focus starts on OK; Space presses it; the loaded values are clamped.
        {"space on OK", "[Software\\zarp]\ndelay=dword:90\nscaling=dword:40\n", {{"key", "space"}}, "60", "50"},
        // After the boxes the focus goes through the pictures' row (Browse,
        // the installed slides), the monitors' box and back to OK.
        {"tab forwards, Enter on OK",
         "",
         {{"key", "Tab"}, {"type", "2"}, {"key", "Tab"}, {"type", "101"}, {"key", "Tab", "Tab", "Tab", "Tab"},
          {"key", "Return"}},
         "3",
         "100"},
        {"tab backwards, Space on OK",
         "",
         {{"key", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"}, {"type", "49"}, {"key", "shift+Tab"},
          {"type", "61"}, {"key", "shift+Tab"}, {"key", "space"}},
         "60",
         "50"},
        {"Alt+F4 stores too", "", {{"key", "Tab"}, {"type", "45"}, {"key", "alt+F4"}}, "45", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root_ / "config" / "zarp" / "settings.ini");
        if (!c.stored.empty()) std::ofstream(root_ / "config" / "zarp" / "settings.ini") << c.stored;
        auto dialog = Start("/c");
        ASSERT_NE(WaitForFocusedWindow("Settings"), 0u);
        for (const auto& input : c.input) Xdotool(input);
        EXPECT_EQ(dialog->WaitExit(kPatience), 0);
        const auto values = StoredSettings();
        EXPECT_EQ(values.count("delay") ? values.at("delay") : "", "dword:" + c.delay);
        EXPECT_EQ(values.count("scaling") ? values.at("scaling") : "", "dword:" + c.scaling);
    }
}

// The monitors' box: last in the tab order, so Shift+Tab from OK reaches
// it; Space or a click on it toggles it, and the closing stores it as a
// dword, 0 or 1. A key without the value keeps it missing while the box
// stays clear.
TEST_F(EndToEnd, SettingsDialogsMonitorsBoxTogglesAndIsStored) {
    enum Toggle { Left, Space, Click };
    struct Case {
        std::string name;
        std::string stored;  // the monitors line of the settings file before, "" for none
        Toggle toggle;
        std::string after;   // the value in the settings file after, "" for none
    };
    const std::vector<Case> cases = {
        {"none, left", "", Left, ""},
        {"none, checked", "", Space, "dword:1"},
        {"none, clicked", "", Click, "dword:1"},
        {"1, left", "monitors=dword:1\n", Left, "dword:1"},
        {"1, cleared", "monitors=dword:1\n", Space, "dword:0"},
        {"1, clicked", "monitors=dword:1\n", Click, "dword:0"},
        {"0, checked", "monitors=dword:0\n", Space, "dword:1"},
        {"out of range, left", "monitors=dword:7\n", Left, "dword:0"},
        {"a text, checked", "monitors=sz:1\n", Space, "dword:1"},
        {"of no type, left", "monitors=yes\n", Left, "dword:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(root_ / "config" / "zarp" / "settings.ini")
            << "[Software\\zarp]\ndelay=dword:10\nscaling=dword:100\n" << c.stored;
        auto dialog = Start("/c");
        const Window window = WaitForFocusedWindow("Settings");
        ASSERT_NE(window, 0u);
        // A click takes the focus there too; from the box, Tab goes to OK.
        if (c.toggle == Click)
            ClickAt(window, 16 + 6, 241 + 8);  // on its box, where it lies at 96 dpi
        else
            Xdotool({"key", "shift+Tab"});
        if (c.toggle == Space) Xdotool({"key", "space"});
        Xdotool({"key", "Tab", "Return"});
        EXPECT_EQ(dialog->WaitExit(kPatience), 0);
        const auto values = StoredSettings();
        EXPECT_EQ(values.count("monitors") ? values.at("monitors") : "", c.after);
        EXPECT_EQ(values.at("delay"), "dword:10");
    }
}

// ---------------------------------------------------------------- installer

TEST_F(EndToEnd, InstallModeFromDistLinuxPutsTheDemoSetInPlace) {
    const fs::path dist = ZARP_DIST;
    std::vector<std::string> names(zarp::SlideCatalogue.begin(), zarp::SlideCatalogue.end());
    names.push_back(zarp::PreviewBitmap);
    // A fresh account: not even the data home exists yet.
    fs::remove_all(root_ / "data");
    // A second run goes over the first one's files; either way of closing ends it.
    for (const std::string closing : {"Return", "alt+F4"}) {
        SCOPED_TRACE(closing);
        auto installer = Run({(dist / "Install.exe").string()}, {}, dist);
        ASSERT_NE(WaitForFocusedWindow("Install"), 0u);
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            const std::string source = Slurp(dist / name);
            ASSERT_FALSE(source.empty());
            EXPECT_EQ(Slurp(root_ / "data" / "zarp" / name), source);
        }
        const fs::path installed = root_ / "data" / "zarp.scr";
        EXPECT_EQ(Slurp(installed), Slurp(dist / "Install.exe"));
        EXPECT_EQ(access(installed.c_str(), X_OK), 0);
        EXPECT_FALSE(fs::exists(root_ / "config" / "zarp" / "settings.ini"));
        Xdotool({"key", closing});
        EXPECT_EQ(installer->WaitExit(kPatience), 0);
    }
}

// ---------------------------------------------------------------- from a terminal

// The SYNOPSIS of a manual page's source as it reads, a line for each
// ".br": the words of its font macros, those of the alternating ones (".RB",
// ".IR", ...) run together, "\-" as "-", the program named "zarp".
std::vector<std::string> Synopsis(const std::string& source) {
    std::vector<std::string> lines(1);
    bool inside = false;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            if (inside) break;
            inside = line == ".SH SYNOPSIS";
            continue;
        }
        if (!inside) continue;
        if (line == ".br") {
            lines.emplace_back();
            continue;
        }
        std::string macro;
        if (line[0] == '.') macro = line.substr(0, line.find(' ')), line.erase(0, macro.size());
        std::vector<std::string> words;
        for (size_t at = line.find_first_not_of(' '); at != std::string::npos; at = line.find_first_not_of(' ', at)) {
            const bool quoted = line[at] == '"';
            const size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
            words.push_back(line.substr(at + quoted, (end == std::string::npos ? line.size() : end) - at - quoted));
            at = end == std::string::npos ? end : end + quoted;
        }
        std::string text;
        for (const std::string& word : words) text += (text.empty() || macro.size() == 3 ? "" : " ") + word;
        lines.back() += (lines.back().empty() ? "" : " ") + text;
    }
    for (std::string& line : lines) {
        for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        for (size_t at; (at = line.find("@ZARP_HACK@")) != std::string::npos;) line.replace(at, 11, "zarp");
    }
    return lines;
}

// A start from a terminal: what it wrote on each stream, and its exit code.
struct Answer {
    std::string out, err;
    std::optional<int> code;
};

TEST_F(EndToEnd, AnswersHelpAndVersionOnStandardOutputAndNothingElseChanges) {
    const std::vector<std::string> synopsis = Synopsis(Slurp(ZARP_MAN_PAGE));
    ASSERT_EQ(synopsis.size(), 6u);
    std::string usage = "Usage: ";
    for (const std::string& line : synopsis) usage += (usage.size() > 7 ? "       " : "") + line + "\n";
    usage += "\n";
    const std::string version = std::string("zarp ") + ZARP_VERSION + "\n";
    const std::string installer = (fs::path(ZARP_DIST) / "Install.exe").string();
    fs::remove_all(root_ / "data");
    // Without a display: the answers need none, and any start that tried to
    // show something would end with 1.
    auto run = [&](const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& out = "") {
        std::vector<std::string> full{"DISPLAY="};
        full.insert(full.end(), env.begin(), env.end());
        const fs::path outPath = out.empty() ? root_ / "out" : fs::path(out), errPath = root_ / "err";
        fs::remove(root_ / "out"), fs::remove(errPath);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::vector<std::string> environment = Environment(full);
        for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        Answer answer;
        if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFEXITED(status)) answer.code = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        answer.out = Slurp(root_ / "out"), answer.err = Slurp(errPath);
        return answer;
    };
    struct Case {
        std::string name;
        std::vector<std::string> args, env;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"--help", {kProgram, "--help"}, {}, usage},
        {"-h", {kProgram, "-h", "/s"}, {}, usage},
        {"--version", {kProgram, "--version"}, {}, version},
        {"--help under a host's window", {kProgram, "--help"}, {"XSCREENSAVER_WINDOW=0x400007"}, usage},
        {"--help to the installer", {installer, "--help"}, {}, usage},
        {"--version to the installer", {installer, "--version"}, {}, version},
        // Every other start as before: these choose no mode and end with 0, silent.
        {"--HELP", {kProgram, "--HELP"}, {}, ""},
        {"-help", {kProgram, "-help"}, {}, ""},
        {"-V", {kProgram, "-V"}, {}, ""},
        {"nothing", {kProgram}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = run(c.args, c.env);
        EXPECT_EQ(answer.code, 0);
        if (c.out == usage) EXPECT_EQ(answer.out.substr(0, usage.size()), usage);
        else EXPECT_EQ(answer.out, c.out);
        EXPECT_EQ(answer.err, "");
    }
    // The installer answered and installed nothing.
    EXPECT_FALSE(fs::exists(root_ / "data"));
    // The starts that show something still need a display.
    for (const std::string mode : {"/s", "/c"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(run({kProgram, mode, "--help"}, {}).code, 1);
    }
    // An answer that cannot be written is a failure.
    const Answer full = run({kProgram, "--version"}, {}, "/dev/full");
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err, "");
}

}  // namespace
}  // namespace e2e
