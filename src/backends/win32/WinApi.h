// The Windows API for the backend. The form layer's headers declare names
// (key codes, message numbers, TextOut...) that the API's headers define as
// macros, so they are read first, here. The macros that would rename the
// backend's own methods are removed again; the code calls the API's
// functions by their full names, the "W" ones wherever a text or a path
// goes through (Utf16.h).
#pragma once

#include "vcl/Platform.h"
#include "vcl/Graphics.h"
#include "vcl/Windows.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef TextOut
#undef MessageBox
#undef CreateSemaphore
#undef CopyFile
#undef CreateDirectory
#undef WriteProfileString
#undef RegOpenKey
#undef RegQueryValue
#undef RegSetValue
#undef RegDeleteValue
#undef ReplaceFile
