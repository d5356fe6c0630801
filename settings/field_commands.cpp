#include "field_commands.h"

#include <windows.h>

namespace {

// White space as msvcrt's atoi skips it in the C locale.
bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

ValueText FormatValue(int32_t value)
{
    // Unsigned arithmetic, so that the most negative value has a magnitude.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0)
        magnitude = 0u - magnitude;

    char digits[kValueChars];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    ValueText text{};
    int length = 0;
    if (value < 0)
        text.chars[length++] = '-';
    while (count > 0)
        text.chars[length++] = digits[--count];
    return text;
}

int32_t ParseValue(const char* text)
{
    int i = 0;
    auto more = [&] { return i < kFieldChars && text[i] != '\0'; };

    while (more() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (more() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t magnitude = 0;
    for (; more() && IsDigit(text[i]); ++i)
        magnitude = magnitude * 10 + static_cast<uint32_t>(text[i] - '0');
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

FieldTexts InitialTexts()
{
    const Resolution stored = ReadResolution();
    return {FormatValue(stored.width), FormatValue(stored.height)};
}

void ApplyCommand(Panel& panel)
{
    FieldText width;
    FieldText height;
    panel.ReadField(Field::Width, width);
    panel.ReadField(Field::Height, height);
    WriteResolution({ParseValue(width), ParseValue(height)});
}

void AutoCommand(Panel& panel)
{
    const Resolution size = panel.DisplaySize();
    panel.WriteField(Field::Width, FormatValue(size.width).chars);
    panel.WriteField(Field::Height, FormatValue(size.height).chars);
}

Resolution PrimaryDisplaySize()
{
    // GetSystemMetrics answers a program that is not DPI-aware in scaled
    // pixels; the display mode is what the game will get.
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return {static_cast<int32_t>(mode.dmPelsWidth), static_cast<int32_t>(mode.dmPelsHeight)};
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}
