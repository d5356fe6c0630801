// A picture in memory to draw into and read back.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// A 32-bit picture in memory with a device context to draw into, read back
// as 0x00RRGGBB, row by row, top row first.
class MemoryPicture {
public:
    MemoryPicture(int width, int height);
    ~MemoryPicture();
    MemoryPicture(const MemoryPicture&) = delete;
    MemoryPicture& operator=(const MemoryPicture&) = delete;

    HDC Dc() const { return dc_; }
    std::vector<DWORD> Pixels() const;
    // Sets each pixel to colour(x, y), 0x00RRGGBB.
    void Fill(const std::function<DWORD(int, int)>& colour);

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};
