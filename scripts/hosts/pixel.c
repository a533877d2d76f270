/* Prints one pixel of a window as RRGGBB (hex):

       pixel WINDOW X Y

   WINDOW is an X window id (hex after 0x, or decimal). The window is read
   where it is, also inside another program's window that is not among the
   root's children (xsecurelock keeps its savers in the compositing overlay,
   where ImageMagick's import finds no window). Exit status 1 when the
   window or the point cannot be read. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

static int Ignore(Display* display, XErrorEvent* error) {
    (void)display, (void)error;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: pixel WINDOW X Y\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    XSetErrorHandler(Ignore);
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const int x = atoi(argv[2]), y = atoi(argv[3]);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || x < 0 || y < 0 || x >= attributes.width ||
        y >= attributes.height)
        return 1;
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 1;
    XColor colour;
    colour.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    XQueryColor(display, attributes.colormap, &colour);
    printf("%02X%02X%02X\n", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
    XCloseDisplay(display);
    return 0;
}
