// Structures read from a file's bytes.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

// A structure read from bytes at offset; zeroes where the bytes run out.
template <typename T>
T ReadAt(const std::vector<BYTE>& bytes, size_t offset)
{
    T value{};
    if (offset <= bytes.size() && sizeof value <= bytes.size() - offset)
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}
