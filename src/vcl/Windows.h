// The operating-system services the program calls by name, on every platform.
// Each forwards to the backend; GetLastError reports the last failure.
#pragma once

#include <cstdint>

#include "vcl/Platform.h"

// The same plain macros every C header of this kind uses.
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

namespace Windows {

using BOOL = int;
using DWORD = uint32_t;
using UINT = uint32_t;
using HWND = vcl::HWND;
using HANDLE = vcl::HANDLE;
using HDC = vcl::Surface*;
using RECT = vcl::TRect;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 17;
constexpr UINT SPIF_UPDATEINIFILE = 1;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT SC_SCREENSAVE = 0xF140;
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

UINT GetWindowsDirectoryA(char* buffer, UINT size);
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);
HANDLE CreateSemaphoreA(void* attributes, int32_t initialCount, int32_t maximumCount, const char* name);
DWORD GetLastError();
BOOL CloseHandle(HANDLE handle);
void Sleep(DWORD ms);
// The process's timer period for pauses, in ms; each begin that returns
// TIMERR_NOERROR is matched by an end with the same period.
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
int GetSystemMetrics(int index);
int ShowCursor(BOOL show);

BOOL CreateDirectoryA(const char* path, void* attributes);
BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists);
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winIni);

HWND GetDesktopWindow();
HDC GetWindowDC(HWND window);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL GetWindowRect(HWND window, RECT* rect);

}  // namespace Windows
