// The Windows backend's process, system services, files and registry.
#include "backends/win32/Win32Backend.h"

#include <algorithm>
#include <utility>

#include "backends/win32/Dpi.h"
#include "backends/win32/Handles.h"
#include "backends/win32/SystemLibrary.h"
#include "backends/win32/TickTrace.h"
#include "backends/win32/Utf16.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace win32 {

namespace {

constexpr DWORD MaxValueBytes = 1024 * 1024;

HKEY Key(vcl::HANDLE key) { return reinterpret_cast<HKEY>(key); }

using TimerPeriodFn = UINT(WINAPI*)(UINT);
constexpr UINT TIMERR_NOERROR = 0;

}  // namespace

void LoadSystemLibrariesOnlyFromSystemDirectory() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    SetDllDirectoryA("");  // older systems: at least not the current directory
}

void UseExtendedPrecision() {
    unsigned short control = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>((control & ~0x0F00u) | 0x0300u);  // 64-bit significand, to nearest
    __asm__ __volatile__("fldcw %0" : : "m"(control));
}

// ---- the process

rtl::CommandLine Win32Backend::Parameters() {
    const char* line = GetCommandLineA();
    return rtl::CommandLine(std::string(line ? line : ""));
}

std::string Win32Backend::ModuleFileName() {
    char buffer[261] = {};
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, std::min<DWORD>(length, sizeof buffer - 1));
}

uintptr_t Win32Backend::ModuleBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

void Win32Backend::ExitProcess(int code) {
    ::ExitProcess(static_cast<UINT>(code));
}

// ---- the system

std::string Win32Backend::WindowsDirectory() {
    char buffer[MAX_PATH + 1] = {};
    UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return "";
    return std::string(buffer, length);
}

int Win32Backend::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

int Win32Backend::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

int Win32Backend::ScreenDpi() { return PrimaryMonitorDpi(); }

int Win32Backend::ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

void Win32Backend::Sleep(uint32_t ms) {
    TickTrace().PauseBegins(ms);
    // What was drawn so far is to be seen while the program sleeps: GDI may
    // still hold it in the thread's batch.
    GdiFlush();
    TickTrace().PauseSynced();
    ::Sleep(ms);
    TickTrace().PauseEnds();
}

// Windows ends a pause on a tick of the process's timer, 15.6 ms apart
// unless the process asks for finer ones (winmm.dll, from the system folder).
bool Win32Backend::BeginTimerPeriod(uint32_t ms) {
    static const auto begin = SystemFunction<TimerPeriodFn>("winmm.dll", "timeBeginPeriod");
    return begin && begin(ms) == TIMERR_NOERROR;
}

void Win32Backend::EndTimerPeriod(uint32_t ms) {
    static const auto end = SystemFunction<TimerPeriodFn>("winmm.dll", "timeEndPeriod");
    if (end) end(ms);
}

void Win32Backend::DrawsWipe(const std::string& name) { TickTrace().DrawsWipe(name); }

vcl::HANDLE Win32Backend::CreateSemaphore(const std::string& name, bool& alreadyExists) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
    alreadyExists = semaphore && GetLastError() == ERROR_ALREADY_EXISTS;
    return reinterpret_cast<vcl::HANDLE>(semaphore);
}

void Win32Backend::CloseHandle(vcl::HANDLE handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void Win32Backend::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    MessageBoxA(Native(owner), text.c_str(), caption.c_str(), flags);
}

namespace {

// The work runs on a thread of its own, computing as the GUI thread does;
// the thread never outlives its handle.
class ThreadWork : public vcl::BackgroundWork {
public:
    explicit ThreadWork(std::function<void()> work) : work_(std::move(work)) {
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        if (!thread_) work_();  // no thread to be had: the work runs here
    }
    ~ThreadWork() override { Wait(); }
    ThreadWork(const ThreadWork&) = delete;
    ThreadWork& operator=(const ThreadWork&) = delete;
    void Wait() override {
        if (!thread_) return;
        WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        thread_ = nullptr;
    }

private:
    static DWORD WINAPI Run(LPVOID self) {
        UseExtendedPrecision();
        static_cast<ThreadWork*>(self)->work_();
        return 0;
    }
    std::function<void()> work_;
    HANDLE thread_ = nullptr;
};

}  // namespace

std::unique_ptr<vcl::BackgroundWork> Win32Backend::RunInBackground(std::function<void()> work) {
    return std::make_unique<ThreadWork>(std::move(work));
}

// ---- files

bool Win32Backend::ReadFile(const std::string& path, std::string& bytes) {
    // The folder's pictures may have names in any script, and paths past
    // MAX_PATH: those are read through the wide API.
    if (path.size() >= MAX_PATH ||
        std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return ReadWideFile(path, bytes);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= MaxFileBytes;
    std::string content;
    if (ok) content.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (ok && done < content.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        DWORD got = 0;
        ok = ::ReadFile(file, &content[done], chunk, &got, nullptr) && got > 0;
        done += got;
    }
    ::CloseHandle(file);
    if (ok) bytes = std::move(content);
    return ok;
}

bool Win32Backend::FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Backend::CreateDirectory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr); }

bool Win32Backend::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    return CopyFileA(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE);
}

bool Win32Backend::WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                                      const std::string& file) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

bool Win32Backend::SetScreenSaveActive(bool active) {
    return SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? 1 : 0, nullptr, SPIF_UPDATEINIFILE);
}

// ---- settings store: through the wide-character API, so that a text in
// any script is stored and read back as it is.

namespace {

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

bool Win32Backend::RegOpenKey(const std::string& key, bool canCreate, vcl::HANDLE& hkey) {
    const auto path = ExactUtf16(key);
    if (!path) return false;
    HKEY opened = nullptr;
    LONG status = canCreate ? RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &opened, nullptr)
                            : RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (status != ERROR_SUCCESS) return false;
    hkey = reinterpret_cast<vcl::HANDLE>(opened);
    return true;
}

bool Win32Backend::RegQueryValue(vcl::HANDLE hkey, const std::string& name, uint32_t& type, std::string& data) {
    const auto valueName = ExactUtf16(name);
    if (!valueName) return false;
    DWORD valueType = 0, size = 0;
    if (RegQueryValueExW(Key(hkey), valueName->c_str(), nullptr, &valueType, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (size > MaxValueBytes) return false;
    std::string value(size, '\0');
    DWORD got = size;
    if (RegQueryValueExW(Key(hkey), valueName->c_str(), nullptr, &valueType, reinterpret_cast<BYTE*>(value.data()),
                         &got) != ERROR_SUCCESS)
        return false;
    value.resize(std::min(got, size));
    type = valueType;
    data = IsText(valueType) ? Utf8(reinterpret_cast<const wchar_t*>(value.data()), value.size() / sizeof(wchar_t))
                             : std::move(value);
    return true;
}

bool Win32Backend::RegSetValue(vcl::HANDLE hkey, const std::string& name, uint32_t type, const std::string& data) {
    const auto valueName = ExactUtf16(name);
    std::optional<std::wstring> text;
    if (IsText(type) && !(text = ExactUtf16(data))) return false;
    const auto* bytes = text ? reinterpret_cast<const BYTE*>(text->data()) : reinterpret_cast<const BYTE*>(data.data());
    const size_t size = text ? text->size() * sizeof(wchar_t) : data.size();
    if (!valueName || size > MaxValueBytes) return false;
    return RegSetValueExW(Key(hkey), valueName->c_str(), 0, type, bytes, static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool Win32Backend::RegDeleteValue(vcl::HANDLE hkey, const std::string& name) {
    const auto valueName = ExactUtf16(name);
    return valueName && RegDeleteValueW(Key(hkey), valueName->c_str()) == ERROR_SUCCESS;
}

void Win32Backend::RegCloseKey(vcl::HANDLE hkey) { ::RegCloseKey(Key(hkey)); }

}  // namespace win32
