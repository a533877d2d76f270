/*
 * Puts Win32-style calls on top of the two backends, `vcl::services()` and `vcl::windowing()`,
 * turning their strings and bools into caller-sized buffers, BOOLs and error codes. Calls that end
 * in Result, and CreateSemaphoreA, overwrite the shared lastError on success as well as on
 * failure, so GetLastError has to be read before the next such call. The remaining calls, such as
 * GetDC or the two that fill a text buffer, leave it as it was.
 */
#include "vcl/Windows.h"

#include <algorithm>
#include <cstring>

namespace Windows {

namespace {

DWORD lastError = ERROR_SUCCESS;

BOOL Result(bool ok, DWORD errorIfNot) {
    lastError = ok ? ERROR_SUCCESS : errorIfNot;
    return ok ? TRUE : FALSE;
}

// A result below size is the length copied, without the terminator; any other is the size needed,
// terminator included. For a 10-character text, size 11 copies it and returns 10, while size 10
// writes just an empty string and returns 11.
UINT CopyOut(const std::string& text, char* buffer, UINT size) {
    if (!buffer || size == 0) return static_cast<UINT>(text.size() + 1);
    if (text.size() >= size) {  // too small: the needed size, buffer untouched
        buffer[0] = '\0';
        return static_cast<UINT>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<UINT>(text.size());
}

}  // namespace

UINT GetWindowsDirectoryA(char* buffer, UINT size) { return CopyOut(vcl::services().WindowsDirectory(), buffer, size); }

DWORD GetModuleFileNameA(void*, char* buffer, DWORD size) {
    std::string name = vcl::services().ModuleFileName();
    if (!buffer || size == 0) return 0;
    // Unlike CopyOut, this cuts a long name to fit: with size 5, four characters and the
    // terminator are written and 4 is returned. The check for size 0 must come first, or size - 1
    // would wrap around.
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

HANDLE CreateSemaphoreA(void*, int32_t, int32_t, const char* name) {
    bool exists = false;
    HANDLE h = vcl::services().CreateSemaphore(name ? name : "", exists);
    // An existing name takes precedence over the handle's value, so a caller learns of it from
    // GetLastError, not from the returned handle.
    lastError = exists ? ERROR_ALREADY_EXISTS : (h ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return h;
}

DWORD GetLastError() { return lastError; }

BOOL CloseHandle(HANDLE handle) {
    vcl::services().CloseHandle(handle);
    return Result(handle != 0, ERROR_INVALID_HANDLE);
}

void Sleep(DWORD ms) { vcl::windowing().Sleep(ms); }

UINT timeBeginPeriod(UINT period) { return vcl::windowing().BeginTimerPeriod(period) ? TIMERR_NOERROR : TIMERR_NOCANDO; }

UINT timeEndPeriod(UINT period) {
    vcl::windowing().EndTimerPeriod(period);
    return TIMERR_NOERROR;
}

int GetSystemMetrics(int index) {
    if (index == SM_CXSCREEN) return vcl::windowing().ScreenWidth();
    if (index == SM_CYSCREEN) return vcl::windowing().ScreenHeight();
    return 0;
}

int ShowCursor(BOOL show) { return vcl::windowing().ShowCursor(show != FALSE); }

BOOL CreateDirectoryA(const char* path, void*) {
    return Result(path && vcl::services().CreateDirectory(path), ERROR_ACCESS_DENIED);
}

BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists) {
    if (existingFile && newFile && vcl::services().CopyFile(existingFile, newFile, failIfExists != FALSE))
        return Result(true, ERROR_SUCCESS);
    // A source that exists but could not be copied was refused, not missing.
    bool sourceThere = existingFile && vcl::services().FileExists(existingFile);
    return Result(false, sourceThere ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    return Result(section && key && value && file && vcl::services().WriteProfileString(section, key, value, file),
                  ERROR_ACCESS_DENIED);
}

BOOL SystemParametersInfoA(UINT action, UINT param, void*, UINT) {
    // Every other action fails before the backend is asked.
    if (action != SPI_SETSCREENSAVEACTIVE) return Result(false, ERROR_INVALID_HANDLE);
    return Result(vcl::services().SetScreenSaveActive(param != 0), ERROR_ACCESS_DENIED);
}

HWND GetDesktopWindow() { return vcl::windowing().GetDesktopWindow(); }
HDC GetWindowDC(HWND window) { return vcl::windowing().GetWindowDC(window); }
HDC GetDC(HWND window) { return vcl::windowing().GetDC(window); }
// A null dc yields 0 without reaching the backend.
int ReleaseDC(HWND window, HDC dc) { return dc && vcl::windowing().ReleaseDC(window, dc) ? 1 : 0; }
BOOL IsWindow(HWND window) { return vcl::windowing().IsWindow(window) ? TRUE : FALSE; }
BOOL IsWindowVisible(HWND window) { return vcl::windowing().IsWindowVisible(window) ? TRUE : FALSE; }

BOOL GetWindowRect(HWND window, RECT* rect) {
    // Filled in a local first, so the caller's rectangle keeps its contents on failure.
    vcl::TRect r;
    bool ok = rect && vcl::windowing().GetWindowRect(window, r);
    if (ok) *rect = r;
    return Result(ok, ERROR_INVALID_HANDLE);
}

}  // namespace Windows
