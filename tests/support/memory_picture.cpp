// A 32-bit picture in memory, a DIB section with a device context.

#include "memory_picture.h"

#include <cstring>

MemoryPicture::MemoryPicture(int width, int height)
    : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr))
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
}

MemoryPicture::~MemoryPicture()
{
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

std::vector<DWORD> MemoryPicture::Pixels() const
{
    GdiFlush();
    std::vector<DWORD> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    if (bits_ != nullptr)
        std::memcpy(pixels.data(), bits_, pixels.size() * sizeof(DWORD));
    for (DWORD& pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}

void MemoryPicture::Fill(const std::function<DWORD(int, int)>& colour)
{
    GdiFlush();
    auto* pixels = static_cast<DWORD*>(bits_);
    if (pixels == nullptr)
        return;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour(x, y);
}
