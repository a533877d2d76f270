// What the benchmarks share: timing work in turn with reference programs,
// the show's placement of a slide, and the verdict against a goal.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Surface.h"

extern char** environ;

namespace bench {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double MedianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline double Median(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(Seconds(work));
    return MedianOf(times);
}

// Medians of several pieces of work run in turn, so that a change in the
// machine's load touches them all alike.
inline std::vector<double> MediansInTurn(int runs, const std::vector<std::function<void()>>& works) {
    for (const auto& work : works) work();  // warm-up: files in the page cache, libraries loaded
    std::vector<std::vector<double>> times(works.size());
    for (int i = 0; i < runs; ++i)
        for (size_t w = 0; w < works.size(); ++w) times[w].push_back(Seconds(works[w]));
    std::vector<double> medians;
    for (const auto& t : times) medians.push_back(MedianOf(t));
    return medians;
}

// Runs a program to its end, its output thrown away; false when it failed.
inline bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::function<void()> Program(const std::vector<std::string>& argv) {
    return [argv] {
        if (!RunProgram(argv)) {
            std::fprintf(stderr, "cannot run %s\n", argv[0].c_str());
            std::exit(2);
        }
    };
}

// The show's placement: a 640 x 480 picture at `scaling` % fills the
// screen, larger ones are drawn larger, centred across with more free space
// below than above.
inline vcl::TRect PlacedOnScreen(int width, int height, int scaling) {
    const long w = std::lround(std::lround(width * scaling / 100.0) * (kScreenWidth / 640.0));
    const long h = std::lround(std::lround(height * scaling / 100.0) * (kScreenHeight / 480.0));
    const long left = std::lround((kScreenWidth - w) * 0.5), top = std::lround((kScreenHeight - h) * 0.4);
    return vcl::Rect(int(left), int(top), int(left + w), int(top + h));
}

inline void Verdict(const char* what, double ratio, double goal) {
    std::printf("  %-34s ratio %6.3f   goal <= %.2f   %s\n", what, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

// A file of the host's, whole; the benchmark ends when it cannot be read.
inline std::string HostFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

}  // namespace bench
