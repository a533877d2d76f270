// The administrator's rights of the process, and a start of the program
// with them: Windows asks the user (the UAC prompt) before it starts it.
#include "backends/win32/Win32Backend.h"
// after the API's own headers
#include <shellapi.h>

#include <string>

#include "backends/win32/Utf16.h"

namespace win32 {

namespace {

// The system's text for an error, in the user's language, without its
// line break.
std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length && text ? Utf8(text, length) : "error " + std::to_string(error);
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
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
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
    const std::wstring program = Utf16(ModuleFileName()), arguments = Utf16(parameters);
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    const DWORD length = folder.empty() ? 0 : GetCurrentDirectoryW(DWORD(folder.size()), folder.data());
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"runas";
    start.lpFile = program.c_str();
    start.lpParameters = arguments.c_str();
    start.lpDirectory = length > 0 && length < folder.size() ? folder.c_str() : nullptr;
    start.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&start)) {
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
