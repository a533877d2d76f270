// Running code in a child process whose address space may grow by only a
// little: a reader that allocates for a claimed size before checking the
// file dies there instead of passing.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "rtl/SysUtils.h"

namespace testmem {

using Raised = std::function<bool(const rtl::Exception&)>;

// Runs f under the cap and ends the process: 0 when f raised an exception
// that `expected` accepts, 2 for another of ours, 3 for anything else, 4
// when f returned.
[[noreturn]] inline void RunCapped(const std::function<void()>& f, const Raised& expected) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    try {
        f();
    } catch (const rtl::Exception& e) {
        _exit(expected(e) ? 0 : 2);
    } catch (...) {
        _exit(3);
    }
    _exit(4);
}

// Expects f, run in a child with 64 MB of room, to raise what `expected`
// accepts. Call it from a test named ...DeathTest.
inline void ExpectRaisedWithinMemory(const std::function<void()>& f, const Raised& expected) {
    EXPECT_EXIT(RunCapped(f, expected), testing::ExitedWithCode(0), "");
}

inline Raised JpegErrorNumbered(int code) {
    return [code](const rtl::Exception& e) {
        return dynamic_cast<const rtl::EJPEG*>(&e) && e.Message() == rtl::JpegError(code);
    };
}

inline Raised RaisedAs(const char* className, const std::string& message) {
    return [=](const rtl::Exception& e) { return std::string(e.ClassName()) == className && e.Message() == message; };
}

inline Raised OfClass(const char* className) {
    return [className](const rtl::Exception& e) { return std::string(e.ClassName()) == className; };
}

}  // namespace testmem
