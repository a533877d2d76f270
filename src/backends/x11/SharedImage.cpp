#include "backends/x11/SharedImage.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "backends/x11/Display.h"

namespace x11 {

namespace {

// Pictures go through the segment a band of about this size at a time: a
// screen-sized segment would add its size to the program's memory, a
// small one a round trip to the server for each of its many bands.
constexpr int64_t kSegmentBytes = 1 << 20;

// One segment, grown to the widest band put so far and kept until the
// process ends. It is marked for removal as soon as both sides hold it, so
// the system frees it however the process ends; a plain pointer, so that
// no destructor runs after the display is gone.
struct Segment {
    XShmSegmentInfo info{};
    size_t bytes = 0;
};
Segment* segment = nullptr;
bool unavailable = false;

void Drop(Display* d, Segment* s) {
    XShmDetach(d, &s->info);
    XSync(d, False);
    shmdt(s->info.shmaddr);
    delete s;
}

// A segment of at least that many bytes attached on both sides, or null.
Segment* SegmentOf(Display* d, size_t bytes) {
    if (unavailable) return nullptr;
    if (segment && segment->bytes >= bytes) return segment;
    if (segment) Drop(d, segment);
    segment = nullptr;
    if (!XShmQueryExtension(d)) {
        unavailable = true;
        return nullptr;
    }
    auto* s = new Segment;
    s->bytes = bytes;
    s->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = s->info.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(s->info.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        if (s->info.shmid >= 0) shmctl(s->info.shmid, IPC_RMID, nullptr);
        delete s;
        unavailable = true;
        return nullptr;
    }
    s->info.shmaddr = static_cast<char*>(address);
    s->info.readOnly = True;
    bool attached = false;
    {
        ErrorTrap trap;
        attached = XShmAttach(d, &s->info) && !trap.Failed();
    }
    shmctl(s->info.shmid, IPC_RMID, nullptr);
    if (!attached) {  // a server on another machine, or kept from our memory
        shmdt(s->info.shmaddr);
        delete s;
        unavailable = true;
        return nullptr;
    }
    segment = s;
    return segment;
}

}  // namespace

bool PutShared(Display* d, const DrawTarget& t, GC gc, int x, int y, const vcl::Raster& picture,
               const vcl::TRect& visible) {
    const int w = visible.Width();
    const int rows = std::clamp(int(kSegmentBytes / (int64_t(w) * 4)), 1, visible.Height());
    Segment* s = SegmentOf(d, size_t(w) * size_t(rows) * 4);
    if (!s) return false;
    XImage* image = XShmCreateImage(d, t.visual, unsigned(t.depth), ZPixmap, s->info.shmaddr, &s->info, unsigned(w),
                                    unsigned(rows));
    if (!image) return false;
    const bool fits = image->bits_per_pixel == 32 && image->bytes_per_line == w * 4;
    for (int top = visible.Top; fits && top < visible.Bottom; top += rows) {
        const int band = std::min(rows, visible.Bottom - top);
        for (int row = 0; row < band; ++row)
            std::memcpy(s->info.shmaddr + size_t(row) * size_t(w) * 4,
                        &picture.pixels[size_t(top - y + row) * size_t(picture.width) + size_t(visible.Left - x)],
                        size_t(w) * 4);
        XShmPutImage(d, t.drawable, gc, image, 0, 0, visible.Left + t.left, top + t.top, unsigned(w), unsigned(band),
                     False);
        XSync(d, False);  // the segment is written again only once the server has read it
    }
    // The segment and its description are not the image's to free.
    image->data = nullptr;
    image->obdata = nullptr;
    XDestroyImage(image);
    return fits;
}

}  // namespace x11
