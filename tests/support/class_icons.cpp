// Draws an icon at its own size over black and over white.

#include "class_icons.h"

#include <algorithm>
#include <vector>

#include "memory_picture.h"

namespace {

void DrawOver(HICON icon, int size, COLORREF background, DWORD* pixels)
{
    const MemoryPicture picture(size, size);
    HBRUSH brush = CreateSolidBrush(background);
    const RECT all = {0, 0, size, size};
    FillRect(picture.Dc(), &all, brush);
    DeleteObject(brush);
    DrawIconEx(picture.Dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    const std::vector<DWORD> drawn = picture.Pixels();
    std::copy(drawn.begin(), drawn.end(), pixels);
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
