// makepictures FOLDER: writes a folder of a picture of every format that
// the show reads, each all one colour, and one cut short
// (tools/FormatFolder.h); prints "NAME RRGGBB" for each one to be shown.
#include <cstdio>

#include "tools/FormatFolder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures FOLDER\n");
        return 2;
    }
    for (const testpictures::FolderPicture& picture : testpictures::WriteEveryFormat(argv[1]))
        std::printf("%s %06X\n", picture.name.c_str(), picture.colour);
    return 0;
}
