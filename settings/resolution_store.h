#pragma once

#include <cstdint>

// The game's screen resolution, as it keeps it for the current user.
struct Resolution {
    int32_t width;
    int32_t height;
};

// HKEY_CURRENT_USER\<kVideoKey>, values kWidthValue and kHeightValue (REG_DWORD).
inline constexpr char kVideoKey[] = "Software\\Blizzard Entertainment\\Warcraft III\\Video";
inline constexpr char kWidthValue[] = "reswidth";
inline constexpr char kHeightValue[] = "resheight";

// Reads both values. Nothing is reported: a value that cannot be read
// leaves what was read before it (0 for the width), so a missing height
// reads as the width. Data of 4 bytes is taken as it lies, whatever its
// type; shorter data is zero-extended; longer data is not read.
Resolution ReadResolution();

// Stores the width, then the height, as REG_DWORD, creating the key and its
// parents where missing. A failure is silent.
void WriteResolution(Resolution resolution);
