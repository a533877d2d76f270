#include "backends/x11/FolderChooser.h"

#include <FL/Fl_Native_File_Chooser.H>
#include <dlfcn.h>

#include <clocale>

#include "backends/x11/Display.h"

namespace x11 {

namespace {

// GTK's and GLib's, found at run time: FLTK loads them for its chooser, for all to see.
using GtkInitCheck = int (*)(int* argc, char*** argv);
using FdFunction = int (*)(int fd, unsigned condition, void* data);
using UnixFdAdd = unsigned (*)(int, unsigned, FdFunction, void*);
using SourceRemove = int (*)(unsigned);
constexpr unsigned kReadable = 1;  // G_IO_IN

template <class Function>
Function LoadedFunction(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

std::string CurrentLocale() {
    const char* locale = std::setlocale(LC_ALL, nullptr);
    return locale ? locale : "C";
}

// GTK, when FLTK has loaded it, started before its chooser is made: GTK
// opens its display and puts in its handler of a lost display then, and
// ours goes back at once, before any window of GTK's exists. GTK takes the
// user's locale for itself; the program keeps its own. Returns GTK's
// locale, "" without GTK.
std::string StartGtk() {
    static bool started = false;
    static char gtkLocale[256] = "";
    const auto init = LoadedFunction<GtkInitCheck>("gtk_init_check");
    if (started || !init) return gtkLocale;
    const std::string own = CurrentLocale();
    int count = 0;
    started = init(&count, nullptr) != 0;
    KeepDisplayLostHandler();
    const std::string taken = CurrentLocale();
    taken.copy(gtkLocale, sizeof gtkLocale - 1);
    std::setlocale(LC_ALL, own.c_str());
    return gtkLocale;
}

// While GTK's loop runs the chooser, SIGTERM ends the program from there.
class StopInGtksLoop {
public:
    StopInGtksLoop(int stopPipe, void (*stopped)(int, void*)) : stopped_(stopped) {
        const auto fdAdd = LoadedFunction<UnixFdAdd>("g_unix_fd_add");
        remove_ = LoadedFunction<SourceRemove>("g_source_remove");
        if (fdAdd && remove_ && stopPipe >= 0) source_ = fdAdd(stopPipe, kReadable, Stop, this);
    }
    ~StopInGtksLoop() {
        if (source_) remove_(source_);
    }
    StopInGtksLoop(const StopInGtksLoop&) = delete;
    StopInGtksLoop& operator=(const StopInGtksLoop&) = delete;

private:
    static int Stop(int fd, unsigned, void* self) {
        static_cast<StopInGtksLoop*>(self)->stopped_(fd, nullptr);
        return 1;
    }
    void (*stopped_)(int, void*);
    SourceRemove remove_ = nullptr;
    unsigned source_ = 0;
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
    const std::string own = CurrentLocale(), gtks = StartGtk();
    if (!gtks.empty()) std::setlocale(LC_ALL, gtks.c_str());
    int answer = -1;
    LendErrorHandler();
    {
        StopInGtksLoop stop(stopPipe, stopped);
        answer = chooser.show();  // 0 chosen, 1 cancelled, -1 failed
    }
    ReclaimErrorHandlers();
    std::setlocale(LC_ALL, own.c_str());
    const char* chosen = answer == 0 ? chooser.filename() : nullptr;
    if (!chosen || !chosen[0]) return std::nullopt;
    return WithoutTrailingSlashes(chosen);
}

}  // namespace x11
