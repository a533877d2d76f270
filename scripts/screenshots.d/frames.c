// The frames of an X screen, for the pictures of a wipe: the root window
// read again and again, each frame that differs from the one before kept
// in memory, and at the end (SIGTERM, or the given number of seconds gone)
// each written as FOLDER/SECONDS.ppm, SECONDS being the time it was read
// on the monotonic clock, the clock of zarp's tick trace.
//
//   frames FOLDER SECONDS        (the display is $DISPLAY)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stopped = 0;
static void Stop(int signal) { (void)signal, stopped = 1; }

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

struct Frame {
    double when;
    unsigned char* rgb;
};

static unsigned char* Rgb(XImage* image) {
    unsigned char* rgb = malloc((size_t)image->width * (size_t)image->height * 3);
    if (!rgb) return NULL;
    unsigned char* at = rgb;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            *at++ = (unsigned char)(p >> 16), *at++ = (unsigned char)(p >> 8), *at++ = (unsigned char)p;
        }
    return rgb;
}

static int Write(const char* folder, const struct Frame* frame, int width, int height) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%.6f.ppm", folder, frame->when);
    FILE* out = fopen(path, "wb");
    if (!out) return 0;
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    fwrite(frame->rgb, 3, (size_t)width * (size_t)height, out);
    return fclose(out) == 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: frames FOLDER SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "frames: no display\n");
        return 1;
    }
    signal(SIGTERM, Stop);
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const int width = attributes.width, height = attributes.height;
    const size_t size = (size_t)width * (size_t)height * 3;
    struct Frame* frames = NULL;
    size_t count = 0, room = 0;
    const double end = Now() + atof(argv[2]);
    while (!stopped && Now() < end) {
        XImage* image = XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (!image) break;
        const double when = Now();
        unsigned char* rgb = Rgb(image);
        XDestroyImage(image);
        if (!rgb) return 1;
        if (count > 0 && memcmp(frames[count - 1].rgb, rgb, size) == 0) {
            free(rgb);
            continue;
        }
        if (count == room) {
            room = room ? 2 * room : 64;
            frames = realloc(frames, room * sizeof *frames);
            if (!frames) return 1;
        }
        frames[count++] = (struct Frame){when, rgb};
    }
    XCloseDisplay(display);
    for (size_t i = 0; i < count; ++i)
        if (!Write(argv[1], &frames[i], width, height)) {
            fprintf(stderr, "frames: cannot write into %s\n", argv[1]);
            return 1;
        }
    return 0;
}
