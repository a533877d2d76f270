// The fixture of the tests with several monitors: Xorg with the dummy
// driver (Xvfb has no monitors to speak of), one X screen of 2560 x 1024
// cut into RandR monitors by the test, at first two side by side: the left
// one 1280 x 1024, the right one 1024 x 768.
#pragma once

#include "EndToEnd.h"

namespace e2e {

#ifdef ZARP_XORG
class TwoMonitors : public EndToEnd {
protected:
    static constexpr Box kLeft{0, 0, 1280, 1024}, kRight{1280, 0, 2304, 768};
    using Rect = std::tuple<int, int, int, int>;

    void StartServer() override {
        // The dummy driver's configuration with the screen's size in place,
        // as the scripts' helper fills it in.
        const fs::path config = root_ / "xorg.conf";
        Process filler({"/bin/bash", "-c", ". \"$0\" && xorg_dummy_config 2560 1024", ZARP_SCRIPTS_LIB},
                       {"PATH=/usr/bin:/bin"}, config);
        ASSERT_EQ(filler.WaitExit(kPatience), 0) << Slurp(config);
        displayName_ = xvfb::StartServer(server_, {ZARP_XORG, "-config", config.string(), "-layout", "one", "-noreset",
                                                   "-nolisten", "tcp", "-logfile", (root_ / "xorg.log").string(),
                                                   "-novtswitch", "-sharevts", "+extension", "RANDR"});
        if (displayName_.empty()) GTEST_SKIP() << "Xorg with the dummy driver did not start:\n" << Slurp(root_ / "xorg.log");
        display_ = XOpenDisplay(displayName_.c_str());
        ASSERT_NE(display_, nullptr);
    }

    // The right monitor is RandR's primary one, or none is.
    void LayOutMonitors(bool rightIsPrimary) { SetMonitors({kLeft, kRight}, rightIsPrimary ? 1 : -1); }

    // RandR's monitors are these boxes, the primary one among them (none
    // for -1), in place of those the test set before. The first takes the
    // dummy output, whose own monitor it replaces.
    void SetMonitors(const std::vector<Box>& boxes, int primary) {
        const Window root = DefaultRootWindow(display_);
        XRRScreenResources* resources = XRRGetScreenResources(display_, root);
        ASSERT_TRUE(resources && resources->noutput > 0);
        XRRSetOutputPrimary(display_, root, 0);
        int count = 0;
        XRRMonitorInfo* existing = XRRGetMonitors(display_, root, False, &count);
        for (int i = 0; i < count; ++i)
            if (!existing[i].automatic) XRRDeleteMonitor(display_, root, existing[i].name);
        XRRFreeMonitors(existing);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& box = boxes[i];
            XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, i == 0 ? 1 : 0);
            monitor->name = XInternAtom(display_, ("MONITOR-" + std::to_string(i)).c_str(), False);
            if (i == 0) monitor->outputs[0] = resources->outputs[0];
            monitor->x = box.left;
            monitor->y = box.top;
            monitor->width = box.right - box.left;
            monitor->height = box.bottom - box.top;
            monitor->mwidth = monitor->width / 4;
            monitor->mheight = monitor->height / 4;
            monitor->primary = int(i) == primary;
            XRRSetMonitor(display_, root, monitor);
            XFree(monitor);
        }
        XRRFreeScreenResources(resources);
        XSync(display_, False);
    }

    // The rectangles of the viewable top-level windows.
    std::vector<Rect> TopLevelRectangles() {
        std::vector<Rect> found;
        IgnoringXErrors ignoring(display_);  // a window may go while it is asked about
        for (Window w : Children(DefaultRootWindow(display_))) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable)
                found.emplace_back(a.x, a.y, a.x + a.width, a.y + a.height);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The boxes as top-level rectangles, sorted as TopLevelRectangles gives them.
    static std::vector<Rect> Rectangles(const std::vector<Box>& boxes) {
        std::vector<Rect> rects;
        for (const Box& b : boxes) rects.emplace_back(b.left, b.top, b.right, b.bottom);
        std::sort(rects.begin(), rects.end());
        return rects;
    }

    static Box Bounds(const std::vector<Box>& boxes) {
        Box b = boxes.front();
        for (const Box& o : boxes)
            b = {std::min(b.left, o.left), std::min(b.top, o.top), std::max(b.right, o.right),
                 std::max(b.bottom, o.bottom)};
        return b;
    }

    static std::pair<int, int> Middle(const Box& b) { return {(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }

    // The part of the screen inside the area, as a picture of its own.
    Picture Part(const Box& area) {
        const Picture screen = Screen();
        Picture part;
        if (screen.pixels.empty()) return part;
        part.width = area.right - area.left;
        part.height = area.bottom - area.top;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) part.pixels.push_back(screen.at(x, y));
        return part;
    }

    // The settings of WriteSettings, with the show on every monitor or not.
    void WriteSettings(int delay, int scaling, int monitors) {
        EndToEnd::WriteSettings(delay, scaling);
        std::ofstream(root_ / "config" / "zarp" / "settings.ini", std::ios::app)
            << zarp::MonitorsValueName << "=dword:" << monitors << "\n";
    }
    using EndToEnd::WriteSettings;
};
#endif

}  // namespace e2e
