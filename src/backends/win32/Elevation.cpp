// The administrator's rights of the process, and a start of the program
// with them: Windows asks the user (the UAC prompt) before it starts it.
#include "backends/win32/Win32Backend.h"
// after the API's own headers
#include <shellapi.h>

#include <string>

namespace win32 {

namespace {

// The system's text for an error, without its line break.
std::string SystemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

// Waits for the process to end; messages sent to this thread's windows
// meanwhile are answered, so that no other program waits on us.
void WaitFor(HANDLE process) {
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

bool Win32Backend::IsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
    ::CloseHandle(token);
    return elevated;
}

vcl::ElevatedRun Win32Backend::RunElevated(const std::string& parameters) {
    const std::string program = ModuleFileName();
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    SHELLEXECUTEINFOA start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = "runas";
    start.lpFile = program.c_str();
    start.lpParameters = parameters.c_str();
    start.lpDirectory = length > 0 && length < sizeof folder ? folder : nullptr;
    start.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&start)) {
        const DWORD error = GetLastError();
        if (error == ERROR_CANCELLED) return {vcl::ElevatedRun::Declined, 0, ""};
        return {vcl::ElevatedRun::NotStarted, 0, SystemMessage(error)};
    }
    if (!start.hProcess) return {vcl::ElevatedRun::NotStarted, 0, "Windows gave no process to wait for."};
    WaitFor(start.hProcess);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(start.hProcess, &code);
    ::CloseHandle(start.hProcess);
    if (!known) return {vcl::ElevatedRun::NotStarted, 0, SystemMessage(GetLastError())};
    return {vcl::ElevatedRun::Finished, code, ""};
}

}  // namespace win32
