/*
 * Answers a start that only asks for usage or version, looking at nothing but the first argument,
 * and returns the exit code for it; nullopt tells the caller to go on.
 */
#include "backends/x11/TerminalRequest.h"

#include <cstdio>
#include <cstring>

namespace x11 {

namespace {

// The same lines as the SYNOPSIS of packaging/linux/zarp.6.in.
constexpr const char* kUsage =
    "Usage: zarp /s [--window-id id] [--root]\n"
    "       zarp [--window-id id | --root]\n"
    "       zarp /c\n"
    "       zarp /p window\n"
    "       zarp -h | --help\n"
    "       zarp --version\n"
    "\n"
    "/s: the slide show; /c: its settings; /p: its preview in that X window.\n"
    "See zarp(6).\n";

}  // namespace

std::optional<int> AnswerTerminalRequest(int argc, char** argv, const char* version) {
    if (argc < 2) return std::nullopt;
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) std::fputs(kUsage, stdout);
    else if (std::strcmp(first, "--version") == 0) std::printf("zarp %s\n", version);
    else return std::nullopt;
    // Output may still sit in stdio's buffer, so a full disk can show up only at this flush.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::perror("zarp: standard output");
    return 1;
}

}  // namespace x11
