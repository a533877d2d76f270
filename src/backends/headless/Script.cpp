// What a test does to the headless machine: sets it up, and scripts what
// happens when while a process runs.
#include "backends/headless/Machine.h"
#include "backends/headless/MachineParts.h"

namespace headless {

// ---- set-up

void Machine::SetScreenSize(int width, int height) { parts_->desktop.SetScreenSize(width, height); }

void Machine::SetMonitors(const std::vector<vcl::TRect>& monitors) { parts_->desktop.SetMonitors(monitors); }

void Machine::WriteFile(const std::string& windowsPath, const std::string& bytes) {
    parts_->disk.WriteFile(windowsPath, bytes);
}

void Machine::RemoveFile(const std::string& windowsPath) { parts_->disk.RemoveFile(windowsPath); }

void Machine::CreateFolder(const std::string& windowsPath) { parts_->disk.CreateFolder(windowsPath); }

void Machine::Link(const std::string& windowsPath, const std::string& target) {
    parts_->disk.Link(windowsPath, target);
}

// The key path and the name are matched without regard to case, and the key is created with its
// parents if absent.
void Machine::SetDword(const std::string& key, const std::string& name, int32_t value) {
    parts_->settings.SetDword(key, name, value);
}

// Stored as REG_SZ with a closing zero byte, so "on" reads back through GetValue as three bytes.
void Machine::SetString(const std::string& key, const std::string& name, const std::string& value) {
    parts_->settings.SetString(key, name, value);
}

// Takes the bytes as they are: unlike SetString, it adds no closing zero.
void Machine::SetValue(const std::string& key, const std::string& name, uint32_t type, const std::string& data) {
    parts_->settings.SetValue(key, name, type, data);
}

// A planted name stays when the process ends, since EndProcess drops only the names the process
// itself holds.
void Machine::PlantSemaphore(const std::string& name) { parts_->semaphores.Plant(name); }

// The handle returned is what SetForeignVisible and DestroyForeignWindow expect.
vcl::HWND Machine::AddForeignWindow(const vcl::TRect& screenRect, bool visible) {
    return parts_->desktop.AddForeign(screenRect, visible);
}

void Machine::SetForeignVisible(vcl::HWND window, bool visible) { parts_->desktop.SetForeignVisible(window, visible); }

void Machine::DestroyForeignWindow(vcl::HWND window) { parts_->desktop.DestroyForeign(window); }

// ---- the script

void Machine::At(int64_t at, std::function<void()> action) { parts_->queue.At(at, std::move(action)); }

// This goes to the clock and not to the queue, so it is no action among the scripted ones.
void Machine::StopAt(int64_t at) { parts_->clock.StopAt(at); }

// This and the calls below only queue an action. They capture this, so the machine must still
// exist when the action runs.
void Machine::KeyAt(int64_t at, uint16_t key, vcl::TShiftState shift) {
    At(at, [this, key, shift] { parts_->input.Key(key, shift); });
}

void Machine::AltF4At(int64_t at) {
    At(at, [this] { parts_->input.AltF4(); });
}

// The point is in screen pixels and is handed on when the time comes, so it meets the windows as
// they lie then.
void Machine::MoveAt(int64_t at, int screenX, int screenY) {
    At(at, [this, screenX, screenY] { parts_->input.MouseAt(screenX, screenY, Input::Mouse::Move); });
}

void Machine::ClickAt(int64_t at, int screenX, int screenY) {
    // Press and release share one time and are queued in this order, which they must keep when run
    // to make a click.
    At(at, [this, screenX, screenY] { parts_->input.MouseAt(screenX, screenY, Input::Mouse::Down); });
    At(at, [this, screenX, screenY] { parts_->input.MouseAt(screenX, screenY, Input::Mouse::Up); });
}

void Machine::TypeAt(int64_t at, const std::string& text) {
    // The text is captured by copy, because the caller's string may be gone by the time the action
    // runs.
    At(at, [this, text] { parts_->input.Text(text); });
}

void Machine::CloseAt(int64_t at) {
    At(at, [this] { parts_->input.Close(); });
}

void Machine::SysCommandAt(int64_t at, uint32_t command) {
    At(at, [this, command] { parts_->input.SysCommand(command, true); });
}

void Machine::DpiChangeAt(int64_t at, int newDpi) {
    At(at, [this, newDpi] { parts_->input.DpiChange(newDpi); });
}

}  // namespace headless
