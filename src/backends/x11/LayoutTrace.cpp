/*
 * Reads the trace switch from the environment once, during static initialisation, so changing the
 * variable later has no effect, and writes each window or part as one line on standard error.
 */
#include "backends/x11/LayoutTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace x11 {

namespace {

bool Wanted() {
    const char* value = std::getenv("ZARP_TRACE_LAYOUT");
    // Exactly "1" turns the trace on; unset, empty or "true" leaves it off.
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

const bool LayoutTrace::on_ = Wanted();
unsigned long LayoutTrace::painted_ = 0;

void LayoutTrace::WindowLine(unsigned long window, int x, int y, int w, int h, int dpi) {
    std::fprintf(stderr, "zarp-layout window=0x%lx part=window x=%d y=%d w=%d h=%d dpi=%d\n", window, x, y, w, h, dpi);
    std::fflush(stderr);
}

void LayoutTrace::PartLine(unsigned long window, const LayoutPart& p) {
    // Works on a copy, since a line break would split the record: "a\nb" goes out as "a b".
    std::string text = p.text;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr,
                 "zarp-layout window=0x%lx part=%s x=%d y=%d w=%d h=%d inner-w=%d inner-h=%d text-w=%d text-h=%d "
                 "text=%s\n",
                 window, p.kind, p.x, p.y, p.w, p.h, p.innerW, p.innerH, p.textW, p.textH, text.c_str());
    std::fflush(stderr);
}

}  // namespace x11
