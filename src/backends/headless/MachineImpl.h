// Inner state of the headless machine, shared by its source files.
#pragma once

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backends/headless/Machine.h"

namespace headless {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Largest window or screen side; larger requests are cut down to it.
constexpr int kMaxSide = 16384;

// An absolute Windows path, resolved: drive letter and folder names.
struct WindowsPath {
    char drive = 'C';
    std::vector<std::string> parts;

    std::string Text() const;       // "C:\A\b.txt" as given
    std::string Canonical() const;  // upper-cased, for comparisons
    bool IsWithin(const WindowsPath& folder) const;  // equal to it or below it
    bool IsRoot() const { return parts.empty(); }
    WindowsPath Parent() const;
};

// Resolves absolute, drive-relative, rooted and bare paths; nullopt for
// paths Windows would refuse (UNC, bad characters, too long).
std::optional<WindowsPath> ResolveWindowsPath(const std::string& path, const std::string& currentDirectory);

// Rewrites an ini text so that key=value stands in section, keeping
// everything else; nullopt when a name or the value cannot stand there.
std::optional<std::string> UpdateIniText(const std::string& text, const std::string& section, const std::string& key,
                          const std::string& value);
std::optional<std::string> FindIniValue(const std::string& text, const std::string& section,
                                        const std::string& key);

struct ControlState {
    vcl::HWND handle = 0;
    vcl::HWND parent = 0;
    vcl::ControlLayout layout;
    vcl::ControlClient* client = nullptr;
    std::string text;
    bool selectedAll = false;  // an edit whose whole text the next typing replaces
};

struct WindowState {
    vcl::HWND handle = 0;
    vcl::WindowLayout layout;
    vcl::WindowClient* client = nullptr;  // none for foreign windows
    bool foreign = false;
    bool visible = false;
    bool shownBefore = false;
    bool needsPaint = false;
    vcl::TRect rect;        // outer, screen coordinates
    vcl::TRect clientRect;  // screen coordinates
    vcl::Raster raster;     // the client area's pixels
    uint64_t z = 0;         // higher lies above
    int dpi = 96;           // of the monitor it lies on
    std::vector<vcl::HWND> controls;  // in creation order
    vcl::HWND focus = 0;
};

struct TimerState {
    uint32_t interval = 0;
    int64_t due = 0;       // next expiry on the timer's grid
    bool pending = false;  // expired while its last tick ran; one tick owed
    uint64_t generation = 0;
    uint64_t order = 0;
};

struct RegistryValue {
    std::string name;
    uint32_t type = 0;
    std::string data;
};

struct DeviceContext {
    vcl::HWND window = 0;
    std::unique_ptr<vcl::Surface> surface;
};

struct Machine::Impl {
    explicit Impl(Machine& owner) : machine(owner) {}

    Machine& machine;
    std::filesystem::path hostRoot;
    int screenWidth = 800, screenHeight = 600;
    vcl::Raster desktop;  // what shows where no window lies
    int64_t stopAt = kNever;
    uint64_t counter = 0;  // handles, z order and sequence numbers
    uint64_t sameInstantMessages = 0;
    int64_t lastMessageAt = -1;

    // The process
    std::string arguments;
    bool quitPosted = false;
    vcl::HWND desktopWindow = 0;
    vcl::HWND applicationWindow = 0;
    vcl::HWND active = 0;

    std::map<vcl::HWND, std::unique_ptr<WindowState>> windows;
    std::map<vcl::HWND, ControlState> controls;
    std::map<vcl::TimerClient*, TimerState> timers;
    std::multimap<int64_t, std::function<void()>> script;
    std::map<vcl::Surface*, DeviceContext> deviceContexts;

    std::set<std::string> plantedSemaphores;
    std::map<vcl::HANDLE, std::string> semaphores;

    std::map<std::string, std::map<std::string, RegistryValue>> registry;  // lower-cased key -> values
    std::map<vcl::HANDLE, std::string> registryHandles;

    uint64_t Next() { return ++counter; }
    intptr_t NewHandle() { return intptr_t(0x10000 + 4 * Next()); }

    // Clock: whole milliseconds outside, microseconds inside, where a
    // pause may end between two milliseconds.
    int64_t clockUs = 0;
    static int64_t ToUs(int64_t ms) { return ms > kNever / 1000 ? kNever : ms * 1000; }
    void AdvanceTo(int64_t at) { AdvanceToUs(ToUs(at)); }
    void AdvanceToUs(int64_t atUs);  // throws Stopped beyond the stop time

    // The process's timer: what it asked for with BeginTimerPeriod.
    std::multiset<uint32_t> timerPeriods;
    int64_t TimerTickUs() const;
    int64_t NextWake() const;
    bool MessageWaiting() const;
    void CountMessage();

    // Messages
    bool DeliverScript();
    bool DeliverPaint();
    bool DeliverTimer();

    // Processes
    void StartProcess(const std::string& arguments);
    void EndProcess();
    void ClearProcess();

    // Windows
    WindowState* Window(vcl::HWND handle);
    const WindowState* Window(vcl::HWND handle) const;
    ControlState* Control(vcl::HWND handle);
    void Layout(WindowState& window);
    void Centre(WindowState& window);
    void ResizeRaster(WindowState& window, int width, int height);
    void Activate(WindowState& window);
    void Raise(WindowState& window) { window.z = Next(); }
    std::vector<ControlState*> TabOrder(const WindowState& window);
    void EnsureFocus(WindowState& window);
    void FocusControl(WindowState& window, ControlState& control, bool selectAll);
    void MoveFocus(WindowState& window, bool backwards);
    WindowState* ProgramWindowAt(int x, int y);
    ControlState* ControlAt(WindowState& window, int clientX, int clientY);

    // Input
    void DeliverMouse(int x, int y, int kind);  // 0 move, 1 down, 2 up
    void DeliverKey(uint16_t key, vcl::TShiftState shift);
    void DeliverText(const std::string& text);
    void DeliverAltF4();
    void DeliverSysCommand(uint32_t command, bool record);
    void DeliverClose();
    void DeliverDpiChange(int newDpi);
    void TypeChar(WindowState& window, ControlState& edit, char c);

    // Pixels
    vcl::Raster Compose(const vcl::TRect& region);
    void WriteScreenPixel(int x, int y, uint32_t pixel);
    std::unique_ptr<vcl::Surface> WindowSurface(vcl::HWND window);
    std::unique_ptr<vcl::Surface> ScreenSurface();
    vcl::Surface* HandOut(vcl::HWND window, std::unique_ptr<vcl::Surface> surface);
    void Record(TraceEntry entry);

    // Files
    std::optional<WindowsPath> Resolve(const std::string& path) const;
    std::filesystem::path HostOf(const WindowsPath& path) const;
    bool Unreadable(const WindowsPath& path) const;
    bool Unwritable(const WindowsPath& folder) const;
    bool IsFolder(const WindowsPath& path) const;
    bool IsFile(const WindowsPath& path) const;
    std::optional<WindowsPath> ProfileFile(const std::string& file) const;

    // Registry
    std::map<std::string, RegistryValue>* RegistryKey(vcl::HANDLE handle);
    void CreateRegistryKey(const std::string& normalized);
};

inline TraceEntry MakeEntry(TraceEntry::Kind kind, vcl::HWND window = 0) {
    TraceEntry entry;
    entry.kind = kind;
    entry.window = window;
    return entry;
}

// Lower-cased key path without outer backslashes; nullopt for an empty
// part or an over-long name.
std::optional<std::string> NormalizeRegistryKey(const std::string& key);

}  // namespace headless
