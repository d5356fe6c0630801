#pragma once

#include <cstdint>

#include "resolution_store.h"

// A field is read with a 64-byte buffer: only its first 63 characters count.
inline constexpr int kFieldChars = 63;
// The longest decimal text of a 32-bit value: "-2147483648".
inline constexpr int kValueChars = 11;

using FieldText = char[kFieldChars + 1];

struct ValueText {
    char chars[kValueChars + 1];
};

struct FieldTexts {
    ValueText width;
    ValueText height;
};

enum class Field { Width, Height };

// What the commands need from the window and the system.
struct Panel {
    // Copies at most kFieldChars characters of the field's text, terminated.
    virtual void ReadField(Field field, FieldText& text) = 0;
    virtual void WriteField(Field field, const char* text) = 0;
    // The primary display's size in pixels.
    virtual Resolution DisplaySize() = 0;

protected:
    ~Panel() = default;
};

// Decimal text as msvcrt's _itoa writes it with radix 10.
ValueText FormatValue(int32_t value);

// The value of a field's text as msvcrt's atoi reads it: leading white
// space, one optional sign, digits up to the first non-digit. Digit runs
// too long for 32 bits wrap around as they do there. Only the first
// kFieldChars characters are looked at.
int32_t ParseValue(const char* text);

// The texts the width and height fields start with, from the registry.
FieldTexts InitialTexts();

// Apply: stores what the fields say, width first; the fields keep their texts.
void ApplyCommand(Panel& panel);

// Auto: fills the fields with the primary display's size; stores nothing.
void AutoCommand(Panel& panel);

// The primary display's size in real pixels, even for a program that Windows
// scales because it is not DPI-aware.
Resolution PrimaryDisplaySize();
