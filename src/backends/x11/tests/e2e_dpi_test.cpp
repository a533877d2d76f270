// The forms at every DPI, designed at 96 and scaled, and the pictures' row
// of the settings dialog with the folder chooser, end to end; and the
// README's pictures of the dialog checked against the dialog as it is.
#include "EndToEnd.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------- DPI

// One line of the layout trace (ZARP_TRACE_LAYOUT=1): a window or a part
// of it, as the program placed it.
struct LayoutLine {
    std::string window, part, text;
    std::map<std::string, int> value;
    Box box() const { return {value.at("x"), value.at("y"), value.at("x") + value.at("w"), value.at("y") + value.at("h")}; }
};

std::vector<LayoutLine> LayoutLines(const std::string& log) {
    std::vector<LayoutLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("zarp-layout ", 0) != 0) continue;
        LayoutLine l;
        const size_t textAt = line.find(" text=");
        if (textAt != std::string::npos) l.text = line.substr(textAt + 6);
        std::istringstream words(line.substr(12, textAt == std::string::npos ? std::string::npos : textAt - 12));
        for (std::string word; words >> word;) {
            const size_t equals = word.find('=');
            const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
            if (name == "window") l.window = value;
            else if (name == "part") l.part = value;
            else l.value[name] = std::stoi(value);
        }
        lines.push_back(l);
    }
    return lines;
}

// value * dpi / 96, halves away from zero, as the form layer scales.
int Scaled(int value, int dpi) { return (value * dpi + 48) / 96; }
Box Scaled(const Box& designed, int dpi) {
    const int left = Scaled(designed.left, dpi), top = Scaled(designed.top, dpi);
    return {left, top, left + Scaled(designed.right - designed.left, dpi),
            top + Scaled(designed.bottom - designed.top, dpi)};
}
bool Inside(const Box& inner, int width, int height) {
    return inner.left >= 0 && inner.top >= 0 && inner.right <= width && inner.bottom <= height;
}
bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class Dpi : public EndToEnd, public ::testing::WithParamInterface<int> {
protected:
    // What desktops set for a screen of that DPI (xrdb -merge): read by
    // every client that opens the display afterwards.
    void PublishDpi(int dpi) {
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\nXft.antialias:\t1\n";
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        XSync(display_, False);
    }

    // The window's size as the X server has it, and the lines the program
    // traced for it (the last of each part and text).
    struct Traced {
        int width = 0, height = 0;
        LayoutLine window;
        std::vector<LayoutLine> parts;
        const LayoutLine* Find(const std::string& part, const std::string& text) const {
            for (const auto& p : parts)
                if (p.part == part && p.text == text) return &p;
            return nullptr;
        }
    };
    Traced Trace(Window window, size_t partsWanted) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        Traced t;
        WaitUntil([&] {
            t = Collect(LayoutLines(Log()), id);
            return t.parts.size() >= partsWanted;
        });
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, window, &a)) t.width = a.width, t.height = a.height;
        return t;
    }
    static Traced Collect(const std::vector<LayoutLine>& lines, const std::string& window) {
        Traced t;
        for (const auto& l : lines) {
            if (l.window != window) continue;
            if (l.part == "window") {
                t.window = l;
                continue;
            }
            std::erase_if(t.parts, [&](const LayoutLine& p) { return p.part == l.part && p.text == l.text; });
            t.parts.push_back(l);
        }
        return t;
    }

    // Every part inside the client area, clear of every other, its text
    // whole within its box.
    void ExpectWholeAndApart(const Traced& t) {
        for (size_t i = 0; i < t.parts.size(); ++i) {
            const LayoutLine& p = t.parts[i];
            SCOPED_TRACE(p.part + " " + p.text);
            EXPECT_TRUE(Inside(p.box(), t.width, t.height)) << p.box() << " in " << t.width << " x " << t.height;
            EXPECT_LE(p.value.at("text-w"), p.value.at("inner-w"));
            EXPECT_LE(p.value.at("text-h"), p.value.at("inner-h"));
            for (size_t j = i + 1; j < t.parts.size(); ++j)
                EXPECT_FALSE(Overlap(p.box(), t.parts[j].box())) << t.parts[j].part << " " << t.parts[j].text;
        }
    }
};

TEST_P(Dpi, TheDialogIsDesignedAt96AndScaledItsStoredValuesTheSame) {
    const int dpi = GetParam();
    PublishDpi(dpi);
    auto dialog = Run({kProgram, "/c"}, {"ZARP_TRACE_LAYOUT=1"});
    const Window window = WaitForFocusedWindow("Settings");
    ASSERT_NE(window, 0u);
    struct Part {
        std::string kind, text;
        Box designed;
    };
    // Labels by where their texts start; controls by their rectangles.
    const std::vector<Part> parts = {
        {"button", "OK", {104, 152, 179, 177}},   {"edit", "10", {109, 8, 137, 36}},
        {"edit", "100", {109, 80, 145, 108}},      {"text", "Interval:", {16, 8, 0, 0}},
        {"text", "(min 3 max 60 seconds)", {158, 48, 0, 0}}, {"text", "Scale:", {16, 80, 0, 0}},
        {"text", "(min 50% max 100%)", {158, 120, 0, 0}},   {"text", "Seconds", {158, 8, 0, 0}},
        {"text", "%", {158, 80, 0, 0}},
        // The pictures' row, below everything else.
        {"text", "Pictures:", {16, 188, 0, 0}},     {"label", "the installed slides", {64, 188, 263, 201}},
        {"button", "Browse...", {64, 208, 139, 233}}, {"button", "Installed slides", {147, 208, 247, 233}},
        // The monitors' row, below the pictures'.
        {"checkbox", "Every monitor", {16, 241, 113, 258}},
    };
    constexpr size_t kRowParts = 4, kMonitorsParts = 1;
    const Traced t = Trace(window, parts.size());
    // 287 x 300 with the frame (4 pixels round and a caption of 23 at 96
    // dpi, each scaled alone): a client area of 279 x 273 at 96 dpi, 64 more
    // than the numbers alone had for the pictures' row, 25 for the monitors'.
    EXPECT_EQ(t.width, Scaled(287, dpi) - 2 * Scaled(4, dpi));
    EXPECT_EQ(t.height, Scaled(211 + 64 + 25, dpi) - Scaled(23, dpi) - Scaled(4, dpi));
    ASSERT_EQ(t.window.part, "window") << Log();
    EXPECT_EQ(t.window.value.at("w"), t.width);
    EXPECT_EQ(t.window.value.at("dpi"), dpi);
    ASSERT_EQ(t.parts.size(), parts.size()) << Log();
    for (const Part& p : parts) {
        SCOPED_TRACE(p.text);
        const LayoutLine* found = t.Find(p.kind, p.text);
        ASSERT_NE(found, nullptr);
        const Box scaled = Scaled(p.designed, dpi);
        if (p.kind == "text")
            EXPECT_EQ(std::pair(found->box().left, found->box().top), std::pair(scaled.left, scaled.top));
        else
            EXPECT_EQ(found->box(), scaled);
    }
    // The numbers, the pictures' row, the monitors' row: each below the one before.
    const size_t rowStarts[] = {0, parts.size() - kMonitorsParts - kRowParts, parts.size() - kMonitorsParts,
                                parts.size()};
    for (size_t row = 1; row + 1 < std::size(rowStarts); ++row) {
        int aboveBottom = 0, rowTop = t.height;
        for (size_t i = rowStarts[row - 1]; i < rowStarts[row + 1]; ++i) {
            const LayoutLine* found = t.Find(parts[i].kind, parts[i].text);
            if (!found) continue;
            if (i < rowStarts[row])
                aboveBottom = std::max(aboveBottom, found->box().bottom);
            else
                rowTop = std::min(rowTop, found->box().top);
        }
        EXPECT_LT(aboveBottom, rowTop) << "row " << row << " lies below the one before";
    }
    ExpectWholeAndApart(t);

    // Space on the monitors' box checks it at every DPI.
    for (const auto& input : std::vector<std::vector<std::string>>{
             {"key", "Tab"}, {"type", "7"}, {"key", "Tab"}, {"type", "55"}, {"key", "Tab", "Tab", "Tab", "space"},
             {"key", "Tab", "Return"}})
        Xdotool(input);
    EXPECT_EQ(dialog->WaitExit(kPatience), 0);
    EXPECT_EQ(StoredSettings()["delay"], "dword:7");
    EXPECT_EQ(StoredSettings()["scaling"], "dword:55");
    EXPECT_EQ(StoredSettings()["monitors"], "dword:1");
}

TEST_P(Dpi, TheInstallersWindowIsDesignedAt96AndScaled) {
    const int dpi = GetParam();
    PublishDpi(dpi);
    const fs::path dist = ZARP_DIST;
    auto installer = Run({(dist / "Install.exe").string()}, {"ZARP_TRACE_LAYOUT=1"}, dist);
    const Window window = WaitForFocusedWindow("Install");
    ASSERT_NE(window, 0u);
    const Traced t = Trace(window, 2);
    EXPECT_EQ(t.width, Scaled(317, dpi));
    EXPECT_EQ(t.height, Scaled(89, dpi));
    ASSERT_EQ(t.parts.size(), 2u) << Log();
    const LayoutLine* ok = t.Find("button", "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->box(), Scaled(Box{122, 56, 197, 81}, dpi));
    const LayoutLine* text = t.Find("text", "Saver has been successfully installed");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::pair(text->box().left, text->box().top), std::pair(Scaled(60, dpi), Scaled(30, dpi)));
    ExpectWholeAndApart(t);
    Xdotool({"key", "Return"});
    EXPECT_EQ(installer->WaitExit(kPatience), 0);
}

TEST_P(Dpi, AReportIsDesignedAt96AndScaled) {
    const int dpi = GetParam();
    PublishDpi(dpi);
    WriteSettings(60, 100);
    fs::remove(root_ / "data" / "zarp" / "a.jpg");
    auto saver = Run({kProgram, "/s"}, {"ZARP_TRACE_LAYOUT=1"});
    const Window window = WaitForFocusedWindow("zarp");
    ASSERT_NE(window, 0u);
    const Traced t = Trace(window, 3);
    ASSERT_EQ(t.parts.size(), 3u) << Log();
    const LayoutLine* sign = t.Find("sign", "");
    const LayoutLine* message = t.Find("message", "Cannot open file " + (root_ / "data" / "zarp" / "a.jpg").string() + ".");
    const LayoutLine* ok = t.Find("button", "OK");
    ASSERT_TRUE(sign && message && ok);
    EXPECT_EQ(sign->box(), Scaled(Box{16, 16, 56, 56}, dpi));
    EXPECT_EQ(message->box().left, Scaled(16, dpi) * 2 + Scaled(40, dpi));
    EXPECT_EQ(message->box().top, Scaled(16, dpi));
    EXPECT_EQ(t.width, message->box().right + Scaled(16, dpi));
    EXPECT_EQ(ok->value.at("w"), Scaled(80, dpi));
    EXPECT_EQ(ok->value.at("h"), Scaled(28, dpi));
    EXPECT_EQ(ok->box().bottom, t.height - Scaled(16, dpi));
    EXPECT_EQ(ok->box().left, (t.width - Scaled(80, dpi)) / 2);
    EXPECT_EQ(t.height, message->box().bottom + 2 * Scaled(16, dpi) + Scaled(28, dpi));
    ExpectWholeAndApart(t);
    Xdotool({"key", "Return"});
    Xdotool({"key", "x"});
    EXPECT_EQ(saver->WaitExit(kPatience), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, Dpi, ::testing::Values(96, 144, 192),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------- the README's pictures

// The dialog as docs/settings-*.png show it, in the layout trace of the run
// that scripts/screenshots pictured (docs/settings-layout.txt), against the
// dialog as it is: each part's kind, text and rectangle, and the client
// area's size. A text's extent depends on the fonts installed, so of a
// text only where it starts.
class SettingsPictures : public Dpi {
protected:
    static std::vector<std::string> Described(const Traced& t) {
        std::vector<std::string> described;
        if (t.window.part == "window")
            described.push_back("window " + std::to_string(t.window.value.at("w")) + " x " +
                                std::to_string(t.window.value.at("h")));
        for (const LayoutLine& p : t.parts) {
            std::string where = std::to_string(p.value.at("x")) + "," + std::to_string(p.value.at("y"));
            if (p.part != "text") where += " " + std::to_string(p.value.at("w")) + " x " + std::to_string(p.value.at("h"));
            described.push_back(p.part + " \"" + p.text + "\" at " + where);
        }
        std::sort(described.begin(), described.end());
        return described;
    }
    static Traced Recorded(const fs::path& record) {
        const std::vector<LayoutLine> lines = LayoutLines(Slurp(record));
        return Collect(lines, lines.empty() ? "" : lines.front().window);
    }
};

TEST_F(SettingsPictures, ShowTheDialogAsItIs) {
    const fs::path record = fs::path(ZARP_DOCS) / "settings-layout.txt";
    const std::vector<std::string> pictured = Described(Recorded(record));
    ASSERT_FALSE(pictured.empty()) << record << " holds no layout";
    PublishDpi(96);
    WriteSettings(10, 100);
    auto dialog = Run({kProgram, "/c"}, {"ZARP_TRACE_LAYOUT=1"});
    const Window window = WaitForFocusedWindow("Settings");
    ASSERT_NE(window, 0u);
    const std::vector<std::string> now = Described(Trace(window, pictured.size() - 1));
    EXPECT_EQ(now, pictured) << "docs/settings-*.png is stale: run scripts/screenshots";
    Xdotool({"key", "Return"});
    EXPECT_EQ(dialog->WaitExit(kPatience), 0);
}

// ---------------------------------------------------------------- the pictures' row

class PicturesRow : public Dpi {
protected:
    // The last text the row's label showed in the dialog.
    std::optional<LayoutLine> ShownLabel(Window dialog) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", dialog);
        std::optional<LayoutLine> last;
        for (const auto& l : LayoutLines(Log()))
            if (l.window == id && l.part == "label") last = l;
        return last;
    }
    // The label shows the text, or the text shortened in the middle to
    // fit: its start, "...", its end.
    static bool ShowsWithinItsWidth(const LayoutLine& label, const std::string& text) {
        if (label.value.at("text-w") > label.value.at("inner-w")) return false;
        if (label.text == text) return true;
        const size_t dots = label.text.find("...");
        if (dots == std::string::npos) return false;
        const std::string start = label.text.substr(0, dots), end = label.text.substr(dots + 3);
        return text.size() > start.size() + end.size() && text.rfind(start, 0) == 0 &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

// Browse opens the platform's folder chooser (GTK's where GTK is there,
// else FLTK's own) at the pictures folder user-dirs.dirs names; what the
// user answers there is shown in the row and, on closing, stored after the
// numbers. "Installed slides" takes a stored folder away again.
TEST_F(PicturesRow, TakesTheFolderTheChooserGivesAndStoresIt) {
    const fs::path named = root_ / "Bilder";
    fs::create_directories(named);
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const fs::path typed =
        root_ / "Pictures" / "Ferien am Meer im Sommer 2024" / "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xC3\xA0 la plage";
    fs::create_directories(typed);
    using Input = std::vector<std::vector<std::string>>;
    struct Case {
        std::string name;
        bool fltksOwn;
        std::string stored;  // the folder in the settings file before, "" for none
        std::string button;  // the row's button pressed
        Input answer;        // to the chooser
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {"GTK's, a folder typed", false, "", "Browse...",
         {{"key", "ctrl+l"}, {"type", typed.string()}, {"key", "Return"}}, typed.string()},
        {"GTK's, taken where it opens", false, "", "Browse...", {{"key", "Return"}}, named.string()},
        {"GTK's, cancelled", false, "/old", "Browse...", {{"key", "Escape"}}, "/old"},
        {"FLTK's own, taken where it opens", true, "", "Browse...", {{"key", "Return"}}, named.string()},
        {"FLTK's own, cancelled", true, "", "Browse...", {{"key", "Escape"}}, std::nullopt},
        {"the installed slides again", false, "/old", "Installed slides", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFltksOwnChooser(c.fltksOwn);
        std::ofstream(root_ / "config" / "zarp" / "settings.ini")
            << "[Software\\zarp]\ndelay=dword:10\nscaling=dword:100\n" << (c.stored.empty() ? "" : "folder=sz:" + c.stored + "\n");
        fs::remove(root_ / "zarp.log");
        auto dialog = Run({kProgram, "/c"}, {"ZARP_TRACE_LAYOUT=1"});
        const Window window = WaitForFocusedWindow("Settings");
        ASSERT_NE(window, 0u);
        const Traced t = Trace(window, 14);
        const LayoutLine* button = t.Find("button", c.button);
        ASSERT_NE(button, nullptr) << Log();
        ClickAt(window, button->box().left + button->value.at("w") / 2, button->box().top + button->value.at("h") / 2);
        if (c.button == "Browse...") {
            const Window chooser = WaitForWindow(kChooserTitle);
            ASSERT_NE(chooser, 0u) << Log();
            const auto answer = [&] {
                Xdotool({"windowfocus", "--sync", std::to_string(chooser)});
                for (const auto& input : c.answer) Xdotool(input);
            };
            const auto closed = [&] { return !StillViewable(chooser); };
            answer();
            // A chooser that went into the folder typed takes it with one more Enter.
            if (!WaitUntil(closed, 3s) && c.answer.size() > 1) Xdotool({"key", "Return"});
            // A chooser still making itself ready on a loaded machine (or in a
            // sanitizer's build) can miss the keys: it is answered again.
            for (int again = 0; again < 2 && !WaitUntil(closed, 5s); ++again) answer();
            ASSERT_TRUE(WaitUntil(closed)) << "the chooser stays open";
        }
        const std::string shown = c.chosen ? *c.chosen : "the installed slides";
        EXPECT_TRUE(WaitUntil([&] {
            auto label = ShownLabel(window);
            return label && ShowsWithinItsWidth(*label, shown);
        })) << "the row shows " << (ShownLabel(window) ? ShownLabel(window)->text : "nothing");
        if (c.chosen && c.chosen->size() > 60) {
            EXPECT_NE(ShownLabel(window)->text, shown) << "shortened to fit";
        }
        const LayoutLine* ok = t.Find("button", "OK");
        ASSERT_NE(ok, nullptr);
        ClickAt(window, ok->box().left + 10, ok->box().top + 10);
        EXPECT_EQ(dialog->WaitExit(kPatience), 0);
        const auto values = StoredSettings();
        EXPECT_EQ(values.count("folder") ? values.at("folder") : "", c.chosen ? "sz:" + *c.chosen : "");
        EXPECT_EQ(values.at("delay"), "dword:10");
        EXPECT_EQ(values.at("scaling"), "dword:100");
    }
}

}  // namespace
}  // namespace e2e
