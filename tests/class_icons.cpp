#include "class_icons.h"

#include <algorithm>
#include <cstring>

namespace {

void DrawOver(HICON icon, int size, COLORREF background, DWORD* pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    const RECT all = {0, 0, size, size};
    FillRect(dc, &all, brush);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::memcpy(pixels, bits, static_cast<size_t>(size) * static_cast<size_t>(size) * sizeof(DWORD));
    for (DWORD* pixel = pixels; pixel != pixels + size * size; ++pixel)
        *pixel &= 0xFFFFFF;
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace

IconPicture DrawIconPicture(HICON icon)
{
    IconPicture picture;
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info))
        return picture;
    BITMAP bitmap{};
    if (info.hbmColor != nullptr) {
        GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    } else {
        GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
        bitmap.bmHeight /= 2;  // a monochrome icon's mask holds both halves
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    picture.size = std::min<int>(bitmap.bmWidth, IconPicture::kLargest);
    DrawOver(icon, picture.size, RGB(0, 0, 0), picture.over_black);
    DrawOver(icon, picture.size, RGB(255, 255, 255), picture.over_white);
    return picture;
}

UINT ReadClassIconsMessage()
{
    return RegisterWindowMessageA("Kelvorin: read the class icons");
}

std::string ClassIconsMemoryName(DWORD test_process)
{
    return "Kelvorin class icons " + std::to_string(test_process);
}
