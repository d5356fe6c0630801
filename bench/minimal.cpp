// The least program of Kelvorin's kind, to measure Kelvorin against: one
// class, one visible 300 by 140 window, a message loop.

#include <windows.h>

namespace {

LRESULT CALLBACK MinimalProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/)
{
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = MinimalProcedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = "MinimalWindow";
    RegisterClassA(&window_class);
    // The window lives until the process ends, like Kelvorin's; nothing
    // needs its handle.
    // cppcheck-suppress ignoredReturnValue
    CreateWindowExA(0, window_class.lpszClassName, "Minimal", WS_POPUP | WS_VISIBLE, 100, 100, 300, 140, nullptr,
                    nullptr, instance, nullptr);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
