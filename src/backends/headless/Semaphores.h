// The machine's named semaphores: those the test plants as other
// processes' and those the running process holds.
#pragma once

#include <map>
#include <set>
#include <string>

#include "backends/headless/Handles.h"
#include "vcl/SystemServices.h"

namespace headless {

class Semaphores {
public:
    explicit Semaphores(Handles& handles) : handles_(handles) {}

    void Plant(const std::string& name) { planted_.insert(name); }
    bool Held(const std::string& name) const;

    vcl::HANDLE Create(const std::string& name, bool& alreadyExists);
    void Close(vcl::HANDLE handle) { held_.erase(handle); }
    void EndProcess() { held_.clear(); }

private:
    Handles& handles_;
    std::set<std::string> planted_;
    std::map<vcl::HANDLE, std::string> held_;
};

}  // namespace headless
