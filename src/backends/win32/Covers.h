// While the show runs on the primary monitor, every other monitor is
// covered by a black window; input on one of them reaches the show as if
// it had come to the show's own window.
#pragma once

#include <functional>
#include <vector>

#include "backends/win32/WinApi.h"

namespace win32 {

class MonitorCovers {
public:
    // A mouse or key message, its point in the show's client coordinates.
    using Input = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    MonitorCovers(HINSTANCE instance, HWND show, Input input);
    ~MonitorCovers();
    MonitorCovers(const MonitorCovers&) = delete;
    MonitorCovers& operator=(const MonitorCovers&) = delete;

    // Covers each monitor that shares no pixel with the primary one (a
    // mirror shows the show already), without taking the focus; a cover
    // under the pointer hands the pointer's place on as its first move.
    void Cover();
    // Takes the covers away again.
    void Uncover();

private:
    static LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Forward(HWND cover, UINT message, WPARAM wParam, LPARAM lParam);
    void MoveUnderPointer();

    HINSTANCE instance_;
    HWND show_;
    Input input_;
    std::vector<HWND> covers_;
};

}  // namespace win32
