// A file system for the tests of a pictures' folder that stops answering,
// as a share or a disk does: its root holds one picture, a.jpg, with the
// bytes of a host file, and one kind of call never comes back: the root's
// listing (readdir), the picture's look-up (getattr) or its reading (read).
// Unless it is interrupted, as a share's calls are when the process that
// waits on them is killed: the kernel waits for the file system's answer
// before a killed process can end.
//
//   stuck_fs readdir|getattr|read PICTURE MOUNTPOINT
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* stuckCall;
static char* pictureBytes;
static size_t pictureSize;

// 0, or -EINTR once the stuck call is interrupted.
static int StuckAt(const char* call) {
    if (strcmp(call, stuckCall) != 0) return 0;
    while (!fuse_interrupted()) pause();
    return -EINTR;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* info) {
    (void)info;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/a.jpg") != 0) return -ENOENT;
    if (StuckAt("getattr")) return -EINTR;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = (off_t)pictureSize;
    return 0;
}

static int ReadDir(const char* path, void* entries, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* info,
                   enum fuse_readdir_flags flags) {
    (void)offset, (void)info, (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    if (StuckAt("readdir")) return -EINTR;
    struct stat file = {.st_mode = S_IFREG};
    fill(entries, ".", NULL, 0, 0);
    fill(entries, "..", NULL, 0, 0);
    fill(entries, "a.jpg", &file, 0, 0);
    return 0;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* info) {
    (void)info;
    if (strcmp(path, "/a.jpg") != 0) return -ENOENT;
    if (StuckAt("read")) return -EINTR;
    if ((size_t)offset >= pictureSize) return 0;
    if (size > pictureSize - (size_t)offset) size = pictureSize - (size_t)offset;
    memcpy(buffer, pictureBytes + offset, size);
    return (int)size;
}

// The calls run on threads that an interruption signals.
static void* Init(struct fuse_conn_info* connection, struct fuse_config* config) {
    (void)connection;
    config->intr = 1;
    return NULL;
}

static int ReadHostFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return 0;
    fseek(file, 0, SEEK_END);
    pictureSize = (size_t)ftell(file);
    fseek(file, 0, SEEK_SET);
    pictureBytes = malloc(pictureSize ? pictureSize : 1);
    const size_t read = fread(pictureBytes, 1, pictureSize, file);
    fclose(file);
    return read == pictureSize;
}

int main(int argc, char** argv) {
    if (argc != 4 || !ReadHostFile(argv[2])) {
        fprintf(stderr, "usage: stuck_fs readdir|getattr|read PICTURE MOUNTPOINT\n");
        return 2;
    }
    stuckCall = argv[1];
    static const struct fuse_operations operations = {.init = Init, .getattr = GetAttr, .readdir = ReadDir, .read = Read};
    char* args[] = {argv[0], "-f", "-o", "auto_unmount", argv[3], NULL};
    return fuse_main(5, args, &operations, NULL);
}
