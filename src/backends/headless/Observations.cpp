// What a test reads of the headless machine besides the Record: the
// clock, the screen and windows, files and settings as they are now.
#include "backends/headless/Machine.h"
#include "backends/headless/MachineParts.h"

namespace headless {

int64_t Machine::Now() const { return parts_->clock.Now(); }

std::string Machine::CommandLine() const { return parts_->system.CommandLine(); }

// The picture is composed afresh on each call, from the origin to the desktop's present size, so
// it is a snapshot that later drawing does not change.
vcl::Raster Machine::Screen() const {
    const Desktop& desktop = parts_->desktop;
    return parts_->pixels.Compose(vcl::Rect(0, 0, desktop.Width(), desktop.Height()));
}

// The region may reach past the screen. Whatever neither the background nor a window covers comes
// back as zero pixels, and the size is held to the limits Compose sets.
vcl::Raster Machine::ScreenAt(const vcl::TRect& region) const { return parts_->pixels.Compose(region); }

// This is the client raster alone. Frames, captions and native controls are added only in Compose,
// so a button's text shows in ScreenAt but not here. An unknown handle gives an empty raster.
vcl::Raster Machine::WindowPixels(vcl::HWND window) const {
    const WindowState* state = parts_->desktop.Window(window);
    return state ? state->raster : vcl::Raster();
}

std::vector<WindowInfo> Machine::Windows() const {
    std::vector<WindowInfo> list;
    for (const auto& [handle, w] : parts_->desktop.Windows())
        list.push_back({handle, w->layout, w->rect, w->clientRect, w->visible, w->foreign});
    return list;
}

// Lists the controls in the order the window keeps them. An unknown window gives an empty list,
// and a handle with no control behind it is skipped.
std::vector<ControlInfo> Machine::Controls(vcl::HWND parent) const {
    std::vector<ControlInfo> list;
    const WindowState* window = parts_->desktop.Window(parent);
    if (!window) return list;
    for (vcl::HWND handle : window->controls) {
        const ControlState* control = parts_->desktop.Control(handle);
        if (!control) continue;
        const vcl::ControlLayout& s = control->layout;
        // The layout holds a corner and a size, the result holds edges: left 10 with width 75
        // becomes right 85. These are client coordinates, since Compose adds the client origin to
        // the same numbers.
        list.push_back({handle, s.kind, vcl::Rect(s.left, s.top, s.left + s.width, s.top + s.height), control->text,
                        s.tabOrder, s.font});
    }
    return list;
}

std::string Machine::GetControlText(vcl::HWND control) const { return parts_->desktop.ControlText(control); }

vcl::HWND Machine::Focused() const { return parts_->desktop.FocusedControl(parts_->desktop.Active()); }

vcl::HWND Machine::ActiveWindow() const { return parts_->desktop.Active(); }

vcl::HWND Machine::ApplicationWindow() const { return parts_->desktop.CurrentApplicationWindow(); }

// Counts contexts from GetDC that were not given back. The surface Paint lends a client is not
// among them.
int Machine::OpenDCs() const { return parts_->pixels.OpenDCs(); }

std::string Machine::HostRoot() const { return parts_->disk.HostRoot().string(); }

std::string Machine::HostPath(const std::string& windowsPath) const { return parts_->disk.HostPath(windowsPath); }

bool Machine::ReadHostFile(const std::string& windowsPath, std::string& bytes) const {
    return parts_->disk.ReadHostFile(windowsPath, bytes);
}

std::optional<std::string> Machine::ReadProfileString(const std::string& section, const std::string& key,
                                                      const std::string& file) const {
    return parts_->disk.ReadProfileString(section, key, file);
}

bool Machine::KeyExists(const std::string& key) const { return parts_->settings.KeyExists(key); }

// An absent value and one of a type other than REG_DWORD both give nullopt, so a stored zero can
// be told from no value.
std::optional<int32_t> Machine::GetDword(const std::string& key, const std::string& name) const {
    return parts_->settings.GetDword(key, name);
}

// When this returns false, type and data keep what the caller had in them.
bool Machine::GetValue(const std::string& key, const std::string& name, uint32_t& type, std::string& data) const {
    return parts_->settings.GetValue(key, name, type, data);
}

// True for names the test planted as well as for those the process holds.
bool Machine::SemaphoreHeld(const std::string& name) const { return parts_->semaphores.Held(name); }

}  // namespace headless
