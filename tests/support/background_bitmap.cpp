// Reads the background texture from build/Kelvorin.exe and looks up its
// pixels.

#include "background_bitmap.h"

#include "bytes.h"
#include "program_path.h"
#include "resource_ids.h"

namespace {

constexpr size_t kHeaderBytes = 40;
constexpr size_t kPaletteBytes = 256 * 4;

size_t Tiled(int coordinate)
{
    return static_cast<size_t>(coordinate % BackgroundBitmap::kSide);
}

}  // namespace

BackgroundBitmap BackgroundBitmap::FromProgram()
{
    std::vector<BYTE> dib;
    HMODULE module = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDB_BACKGROUND), MAKEINTRESOURCEA(2));
    if (found != nullptr) {
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        dib.assign(data, data + SizeofResource(module, found));
    }
    FreeLibrary(module);
    return BackgroundBitmap(dib);
}

RGBQUAD BackgroundBitmap::PaletteEntry(int index) const
{
    return ReadAt<RGBQUAD>(dib_, kHeaderBytes + 4 * static_cast<size_t>(index));
}

BYTE BackgroundBitmap::IndexAt(int x, int y) const
{
    const size_t row = kSide - 1 - Tiled(y);  // stored bottom-up
    return ReadAt<BYTE>(dib_, kHeaderBytes + kPaletteBytes + row * kSide + Tiled(x));
}

DWORD BackgroundBitmap::ColourAt(int x, int y) const
{
    const RGBQUAD entry = PaletteEntry(IndexAt(x, y));
    return static_cast<DWORD>(entry.rgbRed) << 16 | static_cast<DWORD>(entry.rgbGreen) << 8 | entry.rgbBlue;
}

std::set<DWORD> BackgroundBitmap::Colours() const
{
    std::set<DWORD> colours;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            colours.insert(ColourAt(x, y));
    return colours;
}
