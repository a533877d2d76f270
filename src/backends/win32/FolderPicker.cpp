// The folder chooser on Windows: the system's common item dialog
// (IFileOpenDialog, Windows Vista and later) picking folders, through COM
// on the GUI thread. COM's and the shell's functions come from the system
// folder's ole32.dll and shell32.dll (SystemLibrary.h).
#include "backends/win32/Win32Backend.h"
// after the API's own headers
#include <shobjidl.h>

#include <cwchar>

#include "backends/win32/Handles.h"
#include "backends/win32/SystemLibrary.h"
#include "backends/win32/Utf16.h"

namespace win32 {

namespace {

using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
using CoTaskMemFreeFn = void(WINAPI*)(LPVOID);
using ItemFromPathFn = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);
using KnownFolderPathFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);

// The system's identifiers of what the picker uses, written here: the
// import library that holds them puts every identifier of the system's
// into the program.
constexpr CLSID kFileOpenDialog = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
constexpr IID kIFileOpenDialog = {0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};
constexpr IID kIShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
constexpr KNOWNFOLDERID kPictures = {0x33E28130, 0x4E1E, 0x4676, {0x83, 0x5A, 0x98, 0x39, 0x5C, 0x3B, 0xC3, 0xBB}};

struct Functions {
    CoInitializeExFn initialize = SystemFunction<CoInitializeExFn>("ole32.dll", "CoInitializeEx");
    CoUninitializeFn uninitialize = SystemFunction<CoUninitializeFn>("ole32.dll", "CoUninitialize");
    CoCreateInstanceFn create = SystemFunction<CoCreateInstanceFn>("ole32.dll", "CoCreateInstance");
    CoTaskMemFreeFn free = SystemFunction<CoTaskMemFreeFn>("ole32.dll", "CoTaskMemFree");
    ItemFromPathFn itemFromPath = SystemFunction<ItemFromPathFn>("shell32.dll", "SHCreateItemFromParsingName");
    KnownFolderPathFn knownFolderPath = SystemFunction<KnownFolderPathFn>("shell32.dll", "SHGetKnownFolderPath");
    bool Complete() const { return initialize && uninitialize && create && free && itemFromPath && knownFolderPath; }
};

// COM on this thread while alive, in the single-threaded apartment the
// dialog needs; everything made through COM goes before it.
class Apartment {
public:
    explicit Apartment(const Functions& com) : com_(com) {
        joined_ = SUCCEEDED(com_.initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ~Apartment() {
        if (joined_) com_.uninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    explicit operator bool() const { return joined_; }

private:
    const Functions& com_;
    bool joined_ = false;
};

// A COM object, released when it goes.
template <class Interface>
struct Owned {
    Interface* object = nullptr;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (object) object->Release();
    }
    void** Out() { return reinterpret_cast<void**>(&object); }
};

// A text the shell handed out, freed when it goes.
class ShellText {
public:
    explicit ShellText(const Functions& com) : com_(com) {}
    ~ShellText() {
        if (text_) com_.free(text_);
    }
    ShellText(const ShellText&) = delete;
    ShellText& operator=(const ShellText&) = delete;
    PWSTR* Out() { return &text_; }
    std::string Utf8Text() const { return text_ ? Utf8(text_, std::wcslen(text_)) : std::string(); }
    PCWSTR Wide() const { return text_; }

private:
    const Functions& com_;
    PWSTR text_ = nullptr;
};

// Opens at start; without one, at the user's Pictures unless the dialog
// remembers where the user last chose.
void PlaceAt(IFileOpenDialog& dialog, const std::string& start, const Functions& com) {
    Owned<IShellItem> folder;
    if (!start.empty()) {
        const auto path = ExactUtf16(start);
        if (path && SUCCEEDED(com.itemFromPath(path->c_str(), nullptr, kIShellItem, folder.Out())))
            dialog.SetFolder(folder.object);
        return;
    }
    ShellText pictures(com);
    if (SUCCEEDED(com.knownFolderPath(kPictures, 0, nullptr, pictures.Out())) &&
        SUCCEEDED(com.itemFromPath(pictures.Wide(), nullptr, kIShellItem, folder.Out())))
        dialog.SetDefaultFolder(folder.object);
}

}  // namespace

std::optional<std::string> Win32Backend::ChooseFolder(vcl::HWND owner, const std::string& title,
                                                      const std::string& start) {
    static const Functions com;
    if (!com.Complete()) return std::nullopt;
    Apartment apartment(com);
    if (!apartment) return std::nullopt;
    Owned<IFileOpenDialog> dialog;
    if (FAILED(com.create(kFileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, kIFileOpenDialog, dialog.Out())))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.object->GetOptions(&options);
    dialog.object->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    dialog.object->SetTitle(Utf16(title).c_str());
    PlaceAt(*dialog.object, start, com);
    if (dialog.object->Show(Native(owner)) != S_OK) return std::nullopt;  // cancelled
    Owned<IShellItem> chosen;
    if (FAILED(dialog.object->GetResult(&chosen.object))) return std::nullopt;
    ShellText path(com);
    if (FAILED(chosen.object->GetDisplayName(SIGDN_FILESYSPATH, path.Out()))) return std::nullopt;
    return path.Utf8Text();
}

}  // namespace win32
