// The Windows backend's process, system services, files and registry.
#include "backends/win32/Win32Backend.h"

#include <algorithm>
#include <cwchar>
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

// The longest path of the wide-character API, in UTF-16 units.
constexpr DWORD MaxWidePath = 32768;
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

// The command line in UTF-8, split by the same rules as ever: its
// separators and quotes are ASCII, which UTF-8 never uses inside a character.
rtl::CommandLine Win32Backend::Parameters() {
    const wchar_t* line = GetCommandLineW();
    return rtl::CommandLine(line ? Utf8(line, wcslen(line)) : std::string());
}

// Whatever its length: the buffer grows until the whole path fits.
std::string Win32Backend::ModuleFileName() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return "";
        if (length < buffer.size()) return Utf8(buffer.data(), length);
        if (buffer.size() >= MaxWidePath) return "";
        buffer.resize(buffer.size() * 2);
    }
}

uintptr_t Win32Backend::ModuleBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

void Win32Backend::ExitProcess(int code) {
    ::ExitProcess(static_cast<UINT>(code));
}

// ---- the system

// The whole path: the units hold it in buffers of their own and tell when
// it does not fit.
std::string Win32Backend::WindowsDirectory() {
    const UINT size = GetWindowsDirectoryW(nullptr, 0);
    if (size == 0 || size > MaxWidePath) return "";
    std::wstring buffer(size, L'\0');
    const UINT length = GetWindowsDirectoryW(buffer.data(), size);
    return length > 0 && length < size ? Utf8(buffer.data(), length) : "";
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
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, Utf16(name).c_str());
    alreadyExists = semaphore && GetLastError() == ERROR_ALREADY_EXISTS;
    return reinterpret_cast<vcl::HANDLE>(semaphore);
}

void Win32Backend::CloseHandle(vcl::HANDLE handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void Win32Backend::MessageBox(vcl::HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    MessageBoxW(Native(owner), Utf16(text).c_str(), Utf16(caption).c_str(), flags);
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

namespace {

// The work is the thread's own, so that the handle can go first: dropping
// it closes the thread's handle and waits for nothing.
class AbandonableThreadWork : public vcl::BackgroundWork {
public:
    // Below: the thread runs below the GUI thread (the threads that it
    // starts take the normal priority, as Windows gives every new thread).
    AbandonableThreadWork(std::function<void()> work, bool below) {
        auto* owned = new std::function<void()>(std::move(work));
        thread_ = CreateThread(nullptr, 0, Run, owned, CREATE_SUSPENDED, nullptr);
        if (!thread_) {
            Run(owned);  // no thread to be had: the work runs here
            return;
        }
        if (below) SetThreadPriority(thread_, THREAD_PRIORITY_BELOW_NORMAL);
        ResumeThread(thread_);
    }
    ~AbandonableThreadWork() override {
        if (thread_) ::CloseHandle(thread_);
    }
    AbandonableThreadWork(const AbandonableThreadWork&) = delete;
    AbandonableThreadWork& operator=(const AbandonableThreadWork&) = delete;
    void Wait() override { WaitFor(INFINITE); }
    bool WaitFor(uint32_t ms) override { return !thread_ || WaitForSingleObject(thread_, ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Run(LPVOID owned) {
        UseExtendedPrecision();
        const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(owned));
        (*work)();
        return 0;
    }
    HANDLE thread_ = nullptr;
};

}  // namespace

std::unique_ptr<vcl::BackgroundWork> Win32Backend::RunInBackground(std::function<void()> work) {
    return std::make_unique<ThreadWork>(std::move(work));
}

std::unique_ptr<vcl::BackgroundWork> Win32Backend::RunAbandonable(std::function<void()> work) {
    return std::make_unique<AbandonableThreadWork>(std::move(work), false);
}

std::unique_ptr<vcl::BackgroundWork> Win32Backend::RunAbandonableBelow(std::function<void()> work) {
    return std::make_unique<AbandonableThreadWork>(std::move(work), true);
}

// ---- files: their paths in UTF-16, an absolute one too long for the
// file calls in its long-path form (FilePath)

bool Win32Backend::FileExists(const std::string& path) {
    const auto name = FilePath(path);
    if (!name) return false;
    DWORD attributes = GetFileAttributesW(name->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Backend::CreateDirectory(const std::string& path) {
    const auto name = FilePath(path);
    return name && CreateDirectoryW(name->c_str(), nullptr);
}

bool Win32Backend::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    const auto source = FilePath(from), target = FilePath(to);
    return source && target && CopyFileW(source->c_str(), target->c_str(), failIfExists ? TRUE : FALSE);
}

// Windows writes UTF-16 into a file made of it, and ANSI text into any
// other, such as system.ini.
bool Win32Backend::WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                                      const std::string& file) {
    const auto wideSection = ExactUtf16(section), wideKey = ExactUtf16(key), wideValue = ExactUtf16(value);
    const auto name = FilePath(file);
    return wideSection && wideKey && wideValue && name &&
           WritePrivateProfileStringW(wideSection->c_str(), wideKey->c_str(), wideValue->c_str(), name->c_str());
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
