// The headless machine: the process, the clock, the message queue, timers,
// the input script and the semaphore table. Windows, files and the registry
// live in the other files of this folder.
#include "backends/headless/Machine.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "backends/headless/MachineImpl.h"
#include "vcl/System.h"

namespace headless {

namespace {

// A program that keeps handling messages without the clock moving (a paint
// that invalidates itself, for instance) would spin for ever; such a run is
// stopped instead.
constexpr uint64_t kMaxMessagesPerInstant = 100'000;
constexpr size_t kMaxSemaphoreName = 260;
// Windows' timer: 64 ticks a second unless a process asks for a period
// of 1 ms to 1 s.
constexpr int64_t kDefaultTimerTickUs = 15'625;
constexpr uint32_t kMinTimerPeriodMs = 1;
constexpr uint32_t kMaxTimerPeriodMs = 1'000'000;

Machine* current = nullptr;

std::filesystem::path MakeHostRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarp-machine-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

int ClampSide(int side) { return std::clamp(side, 1, kMaxSide); }

TraceEntry TimerEntry(TraceEntry::Kind kind, int64_t at, uint32_t ms) {
    TraceEntry entry = MakeEntry(kind);
    entry.at = at;
    entry.ms = ms;
    return entry;
}

}  // namespace

Machine::Machine(int screenWidth, int screenHeight) : impl_(std::make_unique<Impl>(*this)) {
    impl_->hostRoot = MakeHostRoot();
    impl_->desktopWindow = impl_->NewHandle();
    SetScreenSize(screenWidth, screenHeight);
    CreateFolder(windowsDirectory);
    CreateFolder(currentDirectory);
}

Machine::~Machine() {
    if (current == this) {
        vcl::SetPlatform(nullptr, nullptr);
        current = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove_all(impl_->hostRoot, ignored);
}

void Machine::SetScreenSize(int width, int height) {
    impl_->screenWidth = ClampSide(width);
    impl_->screenHeight = ClampSide(height);
    impl_->desktop = vcl::Raster(impl_->screenWidth, impl_->screenHeight, 0);
}

// ---- the process

RunResult Machine::Run(const std::string& arguments, void (*block)()) {
    vcl::SetPlatform(this, this);
    current = this;
    impl_->StartProcess(arguments);
    RunResult result;
    try {
        if (block) block();
    } catch (const Exited& exited) {
        result.exitCode = exited.code;
    } catch (const Stopped&) {
        result.stopped = true;
        if (atStop) atStop();
    } catch (...) {
        impl_->EndProcess();
        throw;
    }
    impl_->EndProcess();
    return result;
}

void Machine::Impl::StartProcess(const std::string& args) {
    ClearProcess();
    arguments = args;
    machine.cursorCount = 0;
    applicationWindow = NewHandle();
}

void Machine::Impl::EndProcess() {
    try {
        vcl::ReclaimProcess();
    } catch (const Stopped&) {
    } catch (const Exited&) {
    }
    ClearProcess();
}

// Everything a process owns goes with it; the machine keeps the rest.
void Machine::Impl::ClearProcess() {
    std::erase_if(windows, [](const auto& entry) { return !entry.second->foreign; });
    controls.clear();
    timers.clear();
    deviceContexts.clear();
    semaphores.clear();
    registryHandles.clear();
    timerPeriods.clear();
    quitPosted = false;
    active = 0;
    applicationWindow = 0;
}

std::string Machine::CommandLine() const { return "\"" + exePath + "\" " + impl_->arguments; }

rtl::CommandLine Machine::Parameters() { return rtl::CommandLine(CommandLine()); }
std::string Machine::ModuleFileName() { return exePath; }
uintptr_t Machine::ModuleBase() { return 0x00400000; }
void Machine::ExitProcess(int code) { throw Exited{code}; }
std::string Machine::WindowsDirectory() { return windowsDirectory; }
int Machine::ScreenWidth() { return impl_->screenWidth; }
int Machine::ScreenHeight() { return impl_->screenHeight; }
int Machine::ScreenDpi() { return dpi; }

bool Machine::IsElevated() { return elevated; }

vcl::ElevatedRun Machine::RunElevated(const std::string& parameters) {
    elevationRequests.push_back({exePath, parameters, currentDirectory});
    if (!elevation) return {vcl::ElevatedRun::NotStarted, 0, "no elevation on this machine"};
    return elevation(elevationRequests.back());
}

int Machine::ShowCursor(bool show) {
    cursorCount += show ? 1 : -1;
    return cursorCount;
}

// As on Windows, a pause ends on the first tick of the process's timer at
// or after its due time: every 15.625 ms unless the process has asked for
// a finer timer, then on the finest period it asked for.
void Machine::Sleep(uint32_t ms) {
    const int64_t start = now_, startUs = impl_->clockUs;
    const int64_t tickUs = impl_->TimerTickUs();
    const int64_t dueUs = startUs + int64_t(ms) * 1000;
    impl_->AdvanceToUs(ms == 0 ? startUs : (dueUs + tickUs - 1) / tickUs * tickUs);
    TraceEntry entry = MakeEntry(TraceEntry::Sleep);
    entry.at = start;
    entry.ms = ms;
    entry.lastedUs = impl_->clockUs - startUs;
    trace.push_back(entry);
}

int64_t Machine::Impl::TimerTickUs() const {
    const int64_t finest = timerPeriods.empty() ? kDefaultTimerTickUs : int64_t(*timerPeriods.begin()) * 1000;
    return std::min(finest, kDefaultTimerTickUs);
}

void Machine::DrawsWipe(const std::string& name) {
    TraceEntry entry = MakeEntry(TraceEntry::Wipe);
    entry.at = now_;
    entry.text = name;
    trace.push_back(entry);
}

bool Machine::BeginTimerPeriod(uint32_t ms) {
    if (ms < kMinTimerPeriodMs || ms > kMaxTimerPeriodMs) return false;
    impl_->timerPeriods.insert(ms);
    trace.push_back(TimerEntry(TraceEntry::TimerBegin, now_, ms));
    return true;
}

void Machine::EndTimerPeriod(uint32_t ms) {
    auto found = impl_->timerPeriods.find(ms);
    if (found == impl_->timerPeriods.end()) return;
    impl_->timerPeriods.erase(found);
    trace.push_back(TimerEntry(TraceEntry::TimerEnd, now_, ms));
}

void Machine::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    boxes.push_back({owner, text, caption, flags, now_, {}});
    TraceEntry entry = MakeEntry(TraceEntry::Box);
    entry.at = now_;
    entry.window = owner;
    entry.text = text;
    trace.push_back(entry);
}

void Machine::ReportException(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                              const std::string& detail) {
    MessageBox(owner, text, caption, flags);
    boxes.back().detail = detail;
}

bool Machine::SetScreenSaveActive(bool active) {
    screenSaveActive = active ? 1 : 0;
    return true;
}

// ---- semaphores

void Machine::PlantSemaphore(const std::string& name) { impl_->plantedSemaphores.insert(name); }

bool Machine::SemaphoreHeld(const std::string& name) const {
    if (impl_->plantedSemaphores.count(name)) return true;
    return std::any_of(impl_->semaphores.begin(), impl_->semaphores.end(),
                       [&](const auto& entry) { return entry.second == name; });
}

vcl::HANDLE Machine::CreateSemaphore(const std::string& name, bool& alreadyExists) {
    alreadyExists = false;
    if (name.size() > kMaxSemaphoreName) return 0;
    alreadyExists = !name.empty() && SemaphoreHeld(name);
    const vcl::HANDLE handle = impl_->NewHandle();
    impl_->semaphores[handle] = name;
    return handle;
}

void Machine::CloseHandle(vcl::HANDLE handle) { impl_->semaphores.erase(handle); }

// ---- the clock and the queue

void Machine::StopAt(int64_t at) { impl_->stopAt = at; }

void Machine::Impl::AdvanceToUs(int64_t atUs) {
    if (atUs > ToUs(stopAt)) {
        machine.now_ = std::max(machine.now_, stopAt);
        clockUs = std::max(clockUs, ToUs(stopAt));
        throw Stopped{machine.now_};
    }
    clockUs = std::max(clockUs, atUs);
    machine.now_ = clockUs / 1000;
}

int64_t Machine::Impl::NextWake() const {
    int64_t next = script.empty() ? kNever : script.begin()->first;
    for (const auto& [client, timer] : timers)
        next = std::min(next, timer.pending ? machine.now_ : timer.due);
    return next;
}

bool Machine::Impl::MessageWaiting() const {
    if (quitPosted) return true;
    if (NextWake() <= machine.now_) return true;
    return std::any_of(windows.begin(), windows.end(), [](const auto& entry) {
        return entry.second->visible && entry.second->needsPaint && entry.second->client;
    });
}

void Machine::Impl::CountMessage() {
    if (lastMessageAt != machine.now_) {
        lastMessageAt = machine.now_;
        sameInstantMessages = 0;
    }
    if (++sameInstantMessages > kMaxMessagesPerInstant) throw Stopped{machine.now_};
}

bool Machine::Impl::DeliverScript() {
    if (script.empty() || script.begin()->first > machine.now_) return false;
    auto action = std::move(script.begin()->second);
    script.erase(script.begin());
    if (action) action();
    return true;
}

bool Machine::Impl::DeliverPaint() {
    for (auto& [handle, window] : windows) {
        if (!window->visible || !window->needsPaint || !window->client) continue;
        window->needsPaint = false;
        TraceEntry entry = MakeEntry(TraceEntry::Paint);
        entry.at = machine.now_;
        entry.window = handle;
        Record(entry);
        auto surface = WindowSurface(handle);
        window->client->Paint(*surface);
        return true;
    }
    return false;
}

namespace {

// The first point of the timer's grid (due + k * interval) after now.
int64_t NextOnGrid(int64_t due, uint32_t interval, int64_t now) {
    if (due > now || interval == 0) return due;
    return due + ((now - due) / interval + 1) * int64_t(interval);
}

}  // namespace

bool Machine::Impl::DeliverTimer() {
    const int64_t now = machine.now_;
    auto chosen = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        const TimerState& t = it->second;
        if (!t.pending && t.due > now) continue;
        if (chosen == timers.end()) {
            chosen = it;
            continue;
        }
        const TimerState& best = chosen->second;
        const int64_t mine = t.pending ? now : t.due, theirs = best.pending ? now : best.due;
        if (mine < theirs || (mine == theirs && t.order < best.order)) chosen = it;
    }
    if (chosen == timers.end()) return false;

    vcl::TimerClient* client = chosen->first;
    TimerState& timer = chosen->second;
    const uint64_t generation = timer.generation;
    timer.pending = false;
    timer.due = NextOnGrid(timer.due, timer.interval, now);
    client->Tick();

    // Expiries that fell while the tick ran add up to one more tick at most.
    auto after = timers.find(client);
    if (after != timers.end() && after->second.generation == generation && after->second.due <= machine.now_) {
        after->second.pending = true;
        after->second.due = NextOnGrid(after->second.due, after->second.interval, machine.now_);
    }
    return true;
}

void Machine::PostQuit() { impl_->quitPosted = true; }

vcl::MessageResult Machine::HandleMessage(bool wait) {
    for (;;) {
        if (impl_->quitPosted) {
            impl_->quitPosted = false;
            return vcl::MessageResult::Quit;
        }
        if (impl_->MessageWaiting()) impl_->CountMessage();
        if (impl_->DeliverScript() || impl_->DeliverPaint() || impl_->DeliverTimer())
            return vcl::MessageResult::Handled;
        if (!wait) {
            impl_->AdvanceTo(now_ + std::max<int64_t>(pollCostMs, 0));
            return vcl::MessageResult::None;
        }
        const int64_t next = impl_->NextWake();
        if (next == kNever) throw Stopped{now_};
        impl_->AdvanceTo(next);
    }
}

void Machine::WaitMessage(uint32_t timeoutMs) {
    if (impl_->MessageWaiting()) return;
    int64_t target = timeoutMs == UINT32_MAX ? kNever : now_ + timeoutMs;
    target = std::min(target, impl_->NextWake());
    if (target == kNever) throw Stopped{now_};
    impl_->AdvanceTo(target);
}

void Machine::SetTimer(vcl::TimerClient* timer, uint32_t intervalMs) {
    if (!timer) return;
    if (intervalMs == 0) {
        KillTimer(timer);
        return;
    }
    TimerState& state = impl_->timers[timer];
    if (state.order == 0) state.order = impl_->Next();
    state.interval = intervalMs;
    state.due = now_ + intervalMs;
    state.pending = false;
    state.generation = impl_->Next();
}

void Machine::KillTimer(vcl::TimerClient* timer) { impl_->timers.erase(timer); }

// ---- the script

void Machine::At(int64_t at, std::function<void()> action) { impl_->script.emplace(at, std::move(action)); }

void Machine::KeyAt(int64_t at, uint16_t key, vcl::TShiftState shift) {
    At(at, [this, key, shift] { impl_->DeliverKey(key, shift); });
}

void Machine::AltF4At(int64_t at) {
    At(at, [this] { impl_->DeliverAltF4(); });
}

void Machine::MoveAt(int64_t at, int screenX, int screenY) {
    At(at, [this, screenX, screenY] { impl_->DeliverMouse(screenX, screenY, 0); });
}

void Machine::ClickAt(int64_t at, int screenX, int screenY) {
    At(at, [this, screenX, screenY] { impl_->DeliverMouse(screenX, screenY, 1); });
    At(at, [this, screenX, screenY] { impl_->DeliverMouse(screenX, screenY, 2); });
}

void Machine::TypeAt(int64_t at, const std::string& text) {
    At(at, [this, text] { impl_->DeliverText(text); });
}

void Machine::CloseAt(int64_t at) {
    At(at, [this] { impl_->DeliverClose(); });
}

void Machine::SysCommandAt(int64_t at, uint32_t command) {
    At(at, [this, command] { impl_->DeliverSysCommand(command, true); });
}

void Machine::DpiChangeAt(int64_t at, int newDpi) {
    At(at, [this, newDpi] { impl_->DeliverDpiChange(newDpi); });
}

}  // namespace headless
