#include "backends/x11/FolderChooser.h"

#include <FL/Fl_Native_File_Chooser.H>
#include <dlfcn.h>

#include "backends/x11/Display.h"

namespace x11 {

namespace {

// GLib's, found at run time: FLTK loads it with GTK, for all to see.
using SourceFunction = int (*)(void* data);
using FdFunction = int (*)(int fd, unsigned condition, void* data);
using IdleAdd = unsigned (*)(SourceFunction, void*);
using UnixFdAdd = unsigned (*)(int, unsigned, FdFunction, void*);
using SourceRemove = int (*)(unsigned);
constexpr unsigned kReadable = 1;  // G_IO_IN

template <class Function>
Function GLibFunction(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// What GTK's loop does for the program while the chooser runs in it: once,
// put our handler of a lost display back after GTK set its own; and end
// the program on SIGTERM. Gone with the chooser.
class GtkLoopDuties {
public:
    GtkLoopDuties(int stopPipe, void (*stopped)(int, void*)) : stopped_(stopped) {
        const auto idleAdd = GLibFunction<IdleAdd>("g_idle_add");
        const auto fdAdd = GLibFunction<UnixFdAdd>("g_unix_fd_add");
        remove_ = GLibFunction<SourceRemove>("g_source_remove");
        if (!idleAdd || !fdAdd || !remove_) return;
        handlerSource_ = idleAdd(KeepHandler, nullptr);
        if (stopPipe >= 0) stopSource_ = fdAdd(stopPipe, kReadable, Stop, this);
    }
    ~GtkLoopDuties() {
        if (!remove_) return;
        if (handlerSource_) remove_(handlerSource_);
        if (stopSource_) remove_(stopSource_);
    }
    GtkLoopDuties(const GtkLoopDuties&) = delete;
    GtkLoopDuties& operator=(const GtkLoopDuties&) = delete;

private:
    static int KeepHandler(void*) {
        KeepDisplayLostHandler();
        return 0;  // once
    }
    static int Stop(int fd, unsigned, void* self) {
        static_cast<GtkLoopDuties*>(self)->stopped_(fd, nullptr);
        return 1;
    }
    void (*stopped_)(int, void*);
    SourceRemove remove_ = nullptr;
    unsigned handlerSource_ = 0, stopSource_ = 0;
};

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::optional<std::string> ChooseFolderNatively(const std::string& title, const std::string& start, int stopPipe,
                                                void (*stopped)(int, void*)) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title(title.c_str());
    chooser.directory(start.c_str());
    int answer = -1;
    LendErrorHandler();
    {
        GtkLoopDuties duties(stopPipe, stopped);
        answer = chooser.show();  // 0 chosen, 1 cancelled, -1 failed
    }
    ReclaimErrorHandlers();
    const char* chosen = answer == 0 ? chooser.filename() : nullptr;
    if (!chosen || !chosen[0]) return std::nullopt;
    return WithoutTrailingSlashes(chosen);
}

}  // namespace x11
