/* Stands in for the display control panel: shows a 152 x 112 window at
 * 100, 200, prints its handle as a decimal number, hides the window when a
 * line arrives on its input (or after the given seconds at the latest) and
 * ends two seconds later.
 *
 *   preview-host.exe SECONDS
 */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

enum { HideTimer = 1, EndTimer = 2, HideNow = WM_APP };

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_TIMER && wParam == HideTimer) || message == HideNow) {
        KillTimer(window, HideTimer);
        if (!IsWindowVisible(window)) return 0;
        ShowWindow(window, SW_HIDE);
        SetTimer(window, EndTimer, 2000, NULL);
        return 0;
    }
    if (message == WM_TIMER && wParam == EndTimer) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static DWORD WINAPI WaitForLine(void* window) {
    char line[64];
    if (fgets(line, sizeof line, stdin)) PostMessageA((HWND)window, HideNow, 0, 0);
    return 0;
}

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    if (seconds < 1 || seconds > 600) seconds = 10;

    WNDCLASSA type = {0};
    type.lpfnWndProc = WindowProc;
    type.hInstance = GetModuleHandleA(NULL);
    type.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    type.lpszClassName = "PreviewHost";
    RegisterClassA(&type);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "PreviewHost", "Preview host", WS_POPUP | WS_VISIBLE, 100, 200, 152,
                                  112, NULL, NULL, type.hInstance, NULL);
    if (!window) return 1;
    printf("%ld\n", (long)(INT_PTR)window);
    fflush(stdout);
    SetTimer(window, HideTimer, (UINT)seconds * 1000u, NULL);
    CloseHandle(CreateThread(NULL, 0, WaitForLine, window, 0, NULL));

    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
