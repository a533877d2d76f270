/*
 * Tells whether a semaphore name is in use, by the test's plants or the process's own handles, and
 * issues new handles.
 */
#include "backends/headless/Semaphores.h"

#include <algorithm>

namespace headless {

namespace {

constexpr size_t kMaxSemaphoreName = 260;

}  // namespace

bool Semaphores::Held(const std::string& name) const {
    if (planted_.count(name)) return true;
    return std::any_of(held_.begin(), held_.end(), [&](const auto& entry) { return entry.second == name; });
}

vcl::HANDLE Semaphores::Create(const std::string& name, bool& alreadyExists) {
    alreadyExists = false;
    if (name.size() > kMaxSemaphoreName) return 0;
    // Asked before the new entry goes in, or each name would seem to exist already. Unnamed
    // semaphores never collide.
    alreadyExists = !name.empty() && Held(name);
    const vcl::HANDLE handle = handles_.NewHandle();
    // Each handle has its own entry, so a name stays held until its last handle closes.
    held_[handle] = name;
    return handle;
}

}  // namespace headless
