#include "resolution_store.h"

#include <windows.h>

namespace {

// Replaces cell with the value's data only when the query succeeds. Windows
// leaves the buffer undefined when the data does not fit, so the query
// goes into a scratch cell first.
void QueryInto(HKEY key, const char* name, int32_t& cell)
{
    BYTE data[sizeof cell] = {};  // shorter data leaves the high bytes zero
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
        return;
    uint32_t value = 0;
    for (DWORD i = size; i-- > 0;)
        value = value << 8 | data[i];
    cell = static_cast<int32_t>(value);
}

void SetDword(HKEY key, const char* name, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    const BYTE data[4] = {
        static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8),
        static_cast<BYTE>(bits >> 16), static_cast<BYTE>(bits >> 24),
    };
    RegSetValueExA(key, name, 0, REG_DWORD, data, sizeof data);
}

}  // namespace

Resolution ReadResolution()
{
    // One cell serves both reads, as the game's readers expect: a missing
    // height repeats the width. It starts at 0 so that nothing reads as
    // uninitialised memory.
    int32_t cell = 0;
    Resolution resolution{};
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kVideoKey, &key) != ERROR_SUCCESS)
        return resolution;
    QueryInto(key, kWidthValue, cell);
    resolution.width = cell;
    QueryInto(key, kHeightValue, cell);
    resolution.height = cell;
    RegCloseKey(key);
    return resolution;
}

void WriteResolution(Resolution resolution)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kVideoKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    SetDword(key, kWidthValue, resolution.width);
    SetDword(key, kHeightValue, resolution.height);
    RegCloseKey(key);
}
