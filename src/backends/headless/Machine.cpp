// The headless machine as a whole: its parts, and a process run on them.
#include "backends/headless/Machine.h"

#include "backends/headless/MachineParts.h"
#include "vcl/System.h"

namespace headless {

namespace {

Machine* current = nullptr;  // whose platform is in place

}  // namespace

Machine::Machine(int screenWidth, int screenHeight)
    : parts_(std::make_unique<Parts>(*this, screenWidth, screenHeight)) {
    CreateFolder(windowsDirectory);
    CreateFolder(currentDirectory);
    CreateFolder(localAppData);
}

// Work left behind on a stuck path gets its answer and ends, with this
// machine's platform in place for what it does after.
Machine::~Machine() {
    if (parts_->system.LeftBehind()) {
        if (current != this) PutInPlace();
        parts_->disk.EndUnanswered();
        parts_->system.JoinLeftBehind();
    }
    if (current == this) {
        vcl::SetPlatform(nullptr, nullptr);
        current = nullptr;
    }
}

vcl::SystemServices& Machine::services() { return parts_->system; }
vcl::Windowing& Machine::windowing() { return parts_->windowing; }

void Machine::PutInPlace() {
    vcl::SetPlatform(&parts_->system, &parts_->windowing);
    current = this;
}

RunResult Machine::Run(const std::string& arguments, void (*block)()) {
    PutInPlace();
    StartProcess(arguments);
    RunResult result;
    try {
        if (block) block();
    } catch (const Exited& exited) {
        result.exitCode = exited.code;
    } catch (const Stopped&) {
        result.stopped = true;
        if (atStop) atStop();
    } catch (...) {
        EndProcess();
        throw;
    }
    EndProcess();
    return result;
}

void Machine::StartProcess(const std::string& arguments) {
    ClearProcess();
    parts_->system.StartProcess(arguments);
    parts_->desktop.StartProcess();
    cursorCount = 0;
}

// The process's own objects go first, as its end would free them; then
// what the process held on the machine.
void Machine::EndProcess() {
    try {
        vcl::ReclaimProcess();
    } catch (const Stopped&) {
    } catch (const Exited&) {
    }
    ClearProcess();
}

// Everything a process owns goes with it; the machine keeps the rest.
void Machine::ClearProcess() {
    parts_->desktop.EndProcess();
    parts_->queue.EndProcess();
    parts_->pixels.EndProcess();
    parts_->semaphores.EndProcess();
    parts_->settings.EndProcess();
    parts_->clock.EndProcess();
}

}  // namespace headless
