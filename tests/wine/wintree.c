/* Reads what the window system knows, for the end-to-end tests: prints one
 * JSON object per line, so that a test reads exact facts (texts, rectangles,
 * focus) instead of guessing them from pixels.
 *
 *   wintree.exe [windows]
 *       every top-level window and each of its descendants:
 *       {"hwnd", "parent", "owner", "class", "text" (null when a control's
 *        busy thread did not answer), "id", "pid", "tid",
 *        "rect" (screen), "client" (screen), "visible", "enabled",
 *        "focused", "active", "foreground", "style", "exstyle", "dpi"}
 *       and for edit boxes also "margins" [left, right] and "chars": where
 *       the first and the last character start, [x, y] in client coordinates;
 *       for check boxes also "checked" (BM_GETCHECK: 0, 1, or 2 for
 *       indeterminate).
 *   wintree.exe monitors
 *       {"system_dpi"}, then one line per monitor: {"rect", "work", "primary", "dpi"}
 *   wintree.exe text NAME HEIGHT TEXT...
 *       for each TEXT, drawn in black on white with the font NAME of the
 *       given character height (a negative height, as a form's font asks
 *       for it) the way a form paints text: {"text", "face" (the font the
 *       system chose), "size" [width, height], "rows" (each pixel as rrggbb)}
 *
 *   wintree.exe value KEY NAME
 *       a value under HKEY_CURRENT_USER\KEY, read through the wide-character
 *       API: {"type", "size" (its bytes), "text" (a string's, up to its
 *       first NUL)}, {"type", "number"} for a REG_DWORD, {"missing": true}
 *   wintree.exe settext HWND TEXT
 *       gives the window (an edit box) the text, as typing would leave it
 *
 *   KEY, NAME and TEXT are UTF-8.
 *
 *   wintree.exe serve
 *       reads such commands from its input, one a line with its fields
 *       separated by tabs, and closes each answer with {"end": status}
 *
 * Rectangles are [left, top, right, bottom]; handles are decimal numbers.
 * Texts are written as JSON with \u escapes, so every line is ASCII.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* How long a busy window's thread is waited for (a slide show's wipe keeps
 * its thread for a moment). */
enum { AnswerMs = 1000 };

typedef BOOL(WINAPI* SetDpiAwarenessFn)(HANDLE);
typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);
typedef UINT(WINAPI* GetDpiForSystemFn)(void);
typedef HRESULT(WINAPI* GetDpiForMonitorFn)(HMONITOR, int, UINT*, UINT*);

static FARPROC Function(const char* library, const char* name) {
    HMODULE module = GetModuleHandleA(library);
    if (!module) module = LoadLibraryA(library);
    return module ? GetProcAddress(module, name) : NULL;
}

/* Rectangles of other programs' windows in real pixels, whatever their DPI. */
static void BecomeDpiAware(void) {
    SetDpiAwarenessFn perMonitor = (SetDpiAwarenessFn)(void*)Function("user32.dll", "SetProcessDpiAwarenessContext");
    if (perMonitor && perMonitor((HANDLE)(INT_PTR)-4)) return; /* per monitor, version 2 */
    SetProcessDPIAware();
}

static void PrintText(const WCHAR* text) {
    putchar('"');
    for (; *text; ++text) {
        WCHAR c = *text;
        if (c == '"' || c == '\\')
            printf("\\%c", (char)c);
        else if (c >= 32 && c < 127)
            putchar((char)c);
        else
            printf("\\u%04x", (unsigned)c);
    }
    putchar('"');
}

static void PrintAsciiText(const char* text) {
    WCHAR wide[1024];
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 1024)) wide[0] = 0;
    PrintText(wide);
}

static void PrintRect(const char* name, RECT r) {
    printf(",\"%s\":[%ld,%ld,%ld,%ld]", name, r.left, r.top, r.right, r.bottom);
}

static const char* Boolean(BOOL value) { return value ? "true" : "false"; }

/* A control answers WM_GETTEXT itself (an edit box keeps its text to
 * itself); a top-level window's caption is what the system keeps. False when
 * the control's thread did not answer in time. */
static BOOL WindowText(HWND window, BOOL control, WCHAR* text, int size) {
    DWORD_PTR copied = 0;
    text[0] = 0;
    if (!control) {
        InternalGetWindowText(window, text, size);
        return TRUE;
    }
    if (!SendMessageTimeoutW(window, WM_GETTEXT, (WPARAM)size, (LPARAM)text, SMTO_ABORTIFHUNG, AnswerMs, &copied))
        return FALSE;
    text[copied < (DWORD_PTR)size ? copied : (DWORD_PTR)size - 1] = 0;
    return TRUE;
}

static RECT ClientOnScreen(HWND window) {
    RECT client = {0, 0, 0, 0};
    POINT origin = {0, 0};
    GetClientRect(window, &client);
    ClientToScreen(window, &origin);
    OffsetRect(&client, origin.x, origin.y);
    return client;
}

static void PrintCharPosition(HWND edit, int index) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(edit, EM_POSFROMCHAR, (WPARAM)index, 0, SMTO_ABORTIFHUNG, AnswerMs, &answer))
        answer = 0xFFFFFFFF;
    printf("[%d,%d]", (short)LOWORD(answer), (short)HIWORD(answer));
}

static void PrintEditFacts(HWND edit, const WCHAR* text) {
    DWORD_PTR margins = 0;
    int length = (int)wcslen(text);
    if (!SendMessageTimeoutW(edit, EM_GETMARGINS, 0, 0, SMTO_ABORTIFHUNG, AnswerMs, &margins)) return;
    printf(",\"margins\":[%u,%u]", LOWORD(margins), HIWORD(margins));
    if (length == 0) return;
    printf(",\"chars\":[");
    PrintCharPosition(edit, 0);
    putchar(',');
    PrintCharPosition(edit, length - 1);
    putchar(']');
}

static BOOL IsCheckBox(HWND window, const WCHAR* type) {
    LONG kind = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    return _wcsicmp(type, L"Button") == 0 && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX ||
                                              kind == BS_3STATE || kind == BS_AUTO3STATE);
}

static void PrintCheckState(HWND box) {
    DWORD_PTR state = 0;
    if (SendMessageTimeoutW(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, AnswerMs, &state))
        printf(",\"checked\":%u", (unsigned)state);
}

static void DescribeWindow(HWND window) {
    static WCHAR text[4096];
    WCHAR type[256] = {0};
    DWORD pid = 0, tid = GetWindowThreadProcessId(window, &pid);
    GUITHREADINFO thread;
    memset(&thread, 0, sizeof thread);
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(tid, &thread);
    GetDpiForWindowFn dpiOf = (GetDpiForWindowFn)(void*)Function("user32.dll", "GetDpiForWindow");
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    HWND parent = GetAncestor(window, GA_PARENT);
    if (parent == GetDesktopWindow()) parent = NULL; /* a top-level window */

    GetClassNameW(window, type, 256);
    BOOL answered = WindowText(window, parent != NULL, text, 4096);
    printf("{\"hwnd\":%lld,\"parent\":%lld,\"owner\":%lld,\"class\":", (long long)(INT_PTR)window,
           (long long)(INT_PTR)parent, (long long)(INT_PTR)GetWindow(window, GW_OWNER));
    PrintText(type);
    printf(",\"text\":");
    if (answered)
        PrintText(text);
    else
        printf("null");
    printf(",\"id\":%lld,\"pid\":%lu,\"tid\":%lu", (long long)GetWindowLongPtrW(window, GWLP_ID), pid, tid);
    PrintRect("rect", rect);
    PrintRect("client", ClientOnScreen(window));
    printf(",\"visible\":%s,\"enabled\":%s,\"focused\":%s,\"active\":%s,\"foreground\":%s", Boolean(IsWindowVisible(window)),
           Boolean(IsWindowEnabled(window)), Boolean(thread.hwndFocus == window),
           Boolean(thread.hwndActive == window), Boolean(GetForegroundWindow() == window));
    printf(",\"style\":%lu,\"exstyle\":%lu,\"dpi\":%u", (unsigned long)GetWindowLongW(window, GWL_STYLE),
           (unsigned long)GetWindowLongW(window, GWL_EXSTYLE), dpiOf ? dpiOf(window) : 0);
    if (answered && _wcsicmp(type, L"Edit") == 0) PrintEditFacts(window, text);
    if (parent && IsCheckBox(window, type)) PrintCheckState(window);
    printf("}\n");
}

static BOOL CALLBACK EachChild(HWND window, LPARAM unused) {
    (void)unused;
    DescribeWindow(window);
    return TRUE;
}

static BOOL CALLBACK EachTopLevel(HWND window, LPARAM unused) {
    (void)unused;
    DescribeWindow(window);
    EnumChildWindows(window, EachChild, 0); /* every descendant, not only the children */
    return TRUE;
}

static BOOL CALLBACK EachMonitor(HMONITOR monitor, HDC dc, LPRECT area, LPARAM unused) {
    (void)dc, (void)area, (void)unused;
    MONITORINFO info;
    UINT dpiX = 0, dpiY = 0;
    GetDpiForMonitorFn dpiOf = (GetDpiForMonitorFn)(void*)Function("shcore.dll", "GetDpiForMonitor");
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    if (dpiOf) dpiOf(monitor, 0, &dpiX, &dpiY);
    printf("{\"monitor\":%lld", (long long)(INT_PTR)monitor);
    PrintRect("rect", info.rcMonitor);
    PrintRect("work", info.rcWork);
    printf(",\"primary\":%s,\"dpi\":%u}\n", Boolean(info.dwFlags & MONITORINFOF_PRIMARY), dpiX);
    return TRUE;
}

static int Monitors(void) {
    GetDpiForSystemFn systemDpi = (GetDpiForSystemFn)(void*)Function("user32.dll", "GetDpiForSystem");
    HDC screen = GetDC(NULL);
    printf("{\"system_dpi\":%d}\n", systemDpi ? (int)systemDpi() : GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(NULL, screen);
    EnumDisplayMonitors(NULL, NULL, EachMonitor, 0);
    return 0;
}

/* The font a form asks for: its name and character height, normal weight. */
static HFONT MakeFont(const char* name, int height) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name);
}

/* Draws into a screen-compatible bitmap and copies it out, as a form paints. */
static void PrintDrawnText(HDC screen, HFONT font, const char* text) {
    char face[LF_FACESIZE] = {0};
    int length = (int)strlen(text);
    SIZE size = {0, 0};
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(memory, font);
    GetTextFaceA(memory, LF_FACESIZE, face);
    GetTextExtentPoint32A(memory, text, length, &size);
    int width = size.cx > 0 ? size.cx : 1, height = size.cy > 0 ? size.cy : 1;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkColor(memory, RGB(255, 255, 255));
    SetBkMode(memory, OPAQUE);
    TextOutA(memory, 0, 0, text, length);

    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    DWORD* pixels = calloc((size_t)width * height, sizeof *pixels);
    SelectObject(memory, oldBitmap);
    GetDIBits(memory, bitmap, 0, (UINT)height, pixels, &info, DIB_RGB_COLORS);

    printf("{\"text\":");
    PrintAsciiText(text);
    printf(",\"face\":");
    PrintAsciiText(face);
    printf(",\"size\":[%ld,%ld],\"rows\":[", size.cx, size.cy);
    for (int y = 0; y < height; ++y) {
        printf(y ? ",\"" : "\"");
        for (int x = 0; x < width; ++x) printf("%06lx", (unsigned long)(pixels[(size_t)y * width + x] & 0xFFFFFF));
        putchar('"');
    }
    printf("]}\n");

    free(pixels);
    SelectObject(memory, oldFont);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

static int Texts(int count, char** args) {
    if (count < 3) {
        fprintf(stderr, "wintree text NAME HEIGHT TEXT...\n");
        return 2;
    }
    HFONT font = MakeFont(args[0], atoi(args[1]));
    HDC screen = GetDC(NULL);
    for (int i = 2; i < count; ++i) PrintDrawnText(screen, font, args[i]);
    ReleaseDC(NULL, screen);
    DeleteObject(font);
    return 0;
}

static WCHAR* Wide(const char* utf8) {
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    WCHAR* wide = calloc(length > 0 ? (size_t)length : 1, sizeof *wide);
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, length);
    return wide;
}

static int Value(int count, char** args) {
    if (count != 2) {
        fprintf(stderr, "wintree value KEY NAME\n");
        return 2;
    }
    WCHAR *key = Wide(args[0]), *name = Wide(args[1]);
    HKEY opened = NULL;
    DWORD type = 0, size = 0;
    BYTE* data = NULL;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) == ERROR_SUCCESS &&
        RegQueryValueExW(opened, name, NULL, &type, NULL, &size) == ERROR_SUCCESS) {
        data = calloc((size_t)size + sizeof(WCHAR), 1); /* a NUL after whatever is stored */
        RegQueryValueExW(opened, name, NULL, &type, data, &size);
    }
    if (!data)
        printf("{\"missing\":true}\n");
    else if (type == REG_DWORD && size == 4)
        printf("{\"type\":%lu,\"number\":%ld}\n", type, *(LONG*)data);
    else {
        printf("{\"type\":%lu,\"size\":%lu,\"text\":", type, size);
        PrintText((const WCHAR*)data);
        printf("}\n");
    }
    if (opened) RegCloseKey(opened);
    free(data);
    free(name);
    free(key);
    return 0;
}

static int SetText(int count, char** args) {
    if (count != 2) {
        fprintf(stderr, "wintree settext HWND TEXT\n");
        return 2;
    }
    WCHAR* text = Wide(args[1]);
    DWORD_PTR result = 0;
    BOOL answered = SendMessageTimeoutW((HWND)(INT_PTR)_strtoi64(args[0], NULL, 10), WM_SETTEXT, 0, (LPARAM)text,
                                        SMTO_ABORTIFHUNG, AnswerMs, &result) != 0;
    free(text);
    return answered ? 0 : 1;
}

static int Command(int count, char** args) {
    const char* command = count > 0 ? args[0] : "windows";
    if (strcmp(command, "windows") == 0) {
        EnumWindows(EachTopLevel, 0);
        return 0;
    }
    if (strcmp(command, "monitors") == 0) return Monitors();
    if (strcmp(command, "text") == 0) return Texts(count - 1, args + 1);
    if (strcmp(command, "value") == 0) return Value(count - 1, args + 1);
    if (strcmp(command, "settext") == 0) return SetText(count - 1, args + 1);
    fprintf(stderr, "wintree [windows | monitors | text NAME HEIGHT TEXT... | value KEY NAME | settext HWND TEXT | serve]\n");
    return 2;
}

/* Answers one command per line, its fields separated by tabs, each answer
 * closed by {"end": status}: a test asks many questions of one process
 * instead of starting one for each. Ends with its input. */
static int Serve(void) {
    static char line[8192];
    while (fgets(line, sizeof line, stdin)) {
        char* fields[64];
        int count = 0;
        line[strcspn(line, "\r\n")] = 0;
        for (char* field = strtok(line, "\t"); field && count < 64; field = strtok(NULL, "\t")) fields[count++] = field;
        printf("{\"end\":%d}\n", count ? Command(count, fields) : 2);
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    BecomeDpiAware();
    int status = argc > 1 && strcmp(argv[1], "serve") == 0 ? Serve() : Command(argc - 1, argv + 1);
    fflush(stdout);
    return status;
}
