// An icon as Windows draws it, over black and over white.
#pragma once

#include <windows.h>

// An icon drawn at its own size over black and over white, which shows its
// transparent and its inverting pixels apart from its opaque ones.
struct IconPicture {
    static constexpr int kLargest = 48;
    int size = 0;  // 0: no icon
    DWORD over_black[kLargest * kLargest] = {};
    DWORD over_white[kLargest * kLargest] = {};
};

IconPicture DrawIconPicture(HICON icon);
