// The Linux backend's monitors: asked of the X server again after news of
// a change, and followed by the show's window.
#include "backends/x11/Records.h"

#include <FL/Fl.H>

#include "backends/x11/Display.h"

namespace x11 {

// The news is watched before the monitors are first asked, so that no
// change comes between.
const std::vector<Monitor>& X11Backend::MonitorLayout() {
    Display* d = RequireDisplay();
    if (!monitorNews_) monitorNews_ = WatchMonitorChanges(d);
    if (monitors_.empty()) monitors_ = QueryMonitors(d);
    return monitors_;
}

// News that the message loop has not handled yet counts already. (Not in
// MonitorLayout: the screen's size, asked at every line of a wipe, sends
// nothing to the X server.)
std::vector<vcl::TRect> X11Backend::Monitors() {
    if (host_) return {vcl::Rect(0, 0, hostWidth_, hostHeight_)};
    if (monitorNews_ && MonitorNewsQueued(RequireDisplay(), *monitorNews_)) monitors_.clear();
    const std::vector<Monitor>& layout = MonitorLayout();
    const Monitor& primary = layout.front();
    std::vector<vcl::TRect> rects;
    for (const Monitor& m : layout) {
        const int left = m.x - primary.x, top = m.y - primary.y;
        rects.push_back(vcl::Rect(left, top, left + m.width, top + m.height));
    }
    return rects;
}

void X11Backend::ShowOnEveryMonitor(vcl::HWND window, bool every) {
    Form* form = FindForm(window);
    if (host_ || !form) return;
    form->window->CoverMonitors(MonitorLayout(), every);
}

// A change comes as several events; the windows follow once, after them.
void X11Backend::MonitorsChanged() {
    monitors_.clear();
    if (!Fl::has_timeout(FollowMonitors, this)) Fl::add_timeout(0.0, FollowMonitors, this);
}

// No monitor is left uncovered, in either mode, until the show itself
// follows the change.
void X11Backend::FollowMonitors(void* data) {
    auto* backend = static_cast<X11Backend*>(data);
    const std::vector<Monitor> layout = backend->MonitorLayout();
    for (auto& [handle, form] : backend->forms_) form->window->FollowMonitors(layout);
}

}  // namespace x11
