// The folder source's walk over a real tree, on the Linux system's
// services: prints the pictures found and the seconds it took.
//   bench_folder_listing FOLDER
#include <chrono>
#include <cstdio>

#include "backends/posix/PosixSystem.h"
#include "vcl/Platform.h"
#include "zarp/folder/FolderWalk.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    posix::PosixSystem system({argv[0]}, argv[0]);
    vcl::SetPlatform(&system, nullptr);
    const auto start = std::chrono::steady_clock::now();
    size_t found = 0;
    saver::PictureFolderWalk walk(argv[1]);
    walk.Walk([&found](const std::string&) { ++found; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.6f\n", found, seconds);
    vcl::SetPlatform(nullptr, nullptr);
    return 0;
}
