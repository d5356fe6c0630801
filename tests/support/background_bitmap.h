// The window's background texture as build/Kelvorin.exe carries it.
#pragma once

#include <windows.h>

#include <set>
#include <utility>
#include <vector>

// The window's background texture as the program carries it: a 12 by 12
// bitmap without file header, a 256-entry palette and bottom-up rows of
// 8-bit palette indices.
class BackgroundBitmap {
public:
    static constexpr int kSide = 12;
    static constexpr size_t kBytes = 1208;

    // From build/Kelvorin.exe, loaded as a data file.
    static BackgroundBitmap FromProgram();
    explicit BackgroundBitmap(std::vector<BYTE> dib) : dib_(std::move(dib)) {}

    bool Whole() const { return dib_.size() == kBytes; }
    const std::vector<BYTE>& Bytes() const { return dib_; }
    RGBQUAD PaletteEntry(int index) const;
    // At a point of the tiled surface, row 0 at the top.
    BYTE IndexAt(int x, int y) const;
    DWORD ColourAt(int x, int y) const;  // 0xRRGGBB
    std::set<DWORD> Colours() const;

private:
    std::vector<BYTE> dib_;
};
