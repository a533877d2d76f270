/*
 * Keeps the program's current backend in one pointer and supplies Backend's own plain versions of
 * several calls, which work without help from the system.
 */
#include "vcl/Backend.h"

#include <cstdlib>

namespace vcl {

namespace {
Backend* current = nullptr;
}

Backend& backend() {
    if (!current) std::abort();  // a program always starts with its backend in place
    return *current;
}

// The pointer is not owned here; after a null, HasBackend says false and backend() aborts.
void SetBackend(Backend* b) { current = b; }

void Backend::ReportException(HWND owner, const std::string& text, const std::string& caption, uint32_t flags,
                              const std::string&) {
    MessageBox(owner, text, caption, flags);
}

bool Backend::IsElevated() { return true; }

ElevatedRun Backend::RunElevated(const std::string&) {
    return {ElevatedRun::NotStarted, 0, "this system has no way to start a program with an administrator's rights"};
}

namespace {

struct DoneWork : BackgroundWork {
    void Wait() override {}
};

}  // namespace

// Runs the work to its end on the calling thread before returning, which is why DoneWork::Wait has
// nothing to wait for.
std::unique_ptr<BackgroundWork> Backend::RunInBackground(std::function<void()> work) {
    work();
    return std::make_unique<DoneWork>();
}

bool HasBackend() { return current != nullptr; }

}  // namespace vcl
