#pragma once

// The window class's icons, large and small, as the program's own process
// draws them. Wine keeps an icon's pictures in the process that made it, so
// another process cannot draw the program's class icons; the icon test has
// class_icon_reader.dll draw them inside the program, on its window's
// thread, through a hook.

#include <windows.h>

#include <string>

// An icon drawn at its own size over black and over white, which shows its
// transparent and its inverting pixels apart from its opaque ones.
struct IconPicture {
    static constexpr int kLargest = 48;
    int size = 0;  // 0: no icon
    DWORD over_black[kLargest * kLargest] = {};
    DWORD over_white[kLargest * kLargest] = {};
};

struct ClassIconPictures {
    IconPicture large, small;
};

IconPicture DrawIconPicture(HICON icon);

// Sent to the window with the test's process id in wParam: the reader then
// writes the pictures into the shared memory named after that id.
UINT ReadClassIconsMessage();
std::string ClassIconsMemoryName(DWORD test_process);
