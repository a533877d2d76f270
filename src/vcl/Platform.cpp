/*
 * Keeps the two pointers through which the program reaches its platform, and the default behaviour
 * of some platform calls. SetPlatform has to come before services() or windowing(), which abort on
 * a null pointer; HasServices asks without that risk.
 */
#include "vcl/Platform.h"

#include <cstdlib>
#include <utility>

namespace vcl {

namespace {

SystemServices* currentServices = nullptr;
Windowing* currentWindowing = nullptr;

struct DoneWork : BackgroundWork {
    void Wait() override {}
};

}  // namespace

// A program always starts with its platform in place.
SystemServices& services() {
    if (!currentServices) std::abort();
    return *currentServices;
}

Windowing& windowing() {
    if (!currentWindowing) std::abort();
    return *currentWindowing;
}

bool HasServices() { return currentServices != nullptr; }

// Only the pointers are kept and nothing is deleted here, so the objects must outlive their use.
void SetPlatform(SystemServices* s, Windowing* w) {
    currentServices = s;
    currentWindowing = w;
}

bool SystemServices::IsElevated() { return true; }

ElevatedRun SystemServices::RunElevated(const std::string&) {
    return {ElevatedRun::NotStarted, 0, "this system has no way to start a program with an administrator's rights"};
}

// Runs the work to its end on the calling thread, so an exception from it reaches the caller and
// Wait has nothing left to wait for.
std::unique_ptr<BackgroundWork> SystemServices::RunInBackground(std::function<void()> work) {
    work();
    return std::make_unique<DoneWork>();
}

std::unique_ptr<BackgroundWork> SystemServices::RunAbandonable(std::function<void()> work) {
    return RunInBackground(std::move(work));
}

void Windowing::ReportException(HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                                const std::string&) {
    MessageBox(owner, text, caption, flags);
}

}  // namespace vcl
