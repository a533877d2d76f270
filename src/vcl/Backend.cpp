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

void SetBackend(Backend* b) { current = b; }

bool HasBackend() { return current != nullptr; }

}  // namespace vcl
