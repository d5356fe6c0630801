#pragma once

// What the window tests share: the fixture that starts the real program
// under Wine with the game's settings saved and put back, and what the
// session tells them about itself.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "program_driver.h"

inline constexpr int kWidth = 300;
inline constexpr int kHeight = 140;

// The game's two values as the registry lists them.
std::vector<RegValue> Stored(uint32_t width, uint32_t height);

// What the test scripts say of the session. Empty when not set: run
// elsewhere, or on a bare X server.
std::string SessionSetting(const char* name);
// The virtual display's WIDTHxHEIGHT.
std::string TestDisplay();
// The window manager or compositor running on it.
std::string WindowManager();
// Whether Wine can read the screen back: sessions where it cannot (under a
// Wayland compositor Xwayland's root window holds no picture) set
// KELVORIN_SCREEN_READABLE=no.
bool ScreenReadable();

// What Auto must show: the display's current mode.
struct DisplayTexts {
    std::string width, height;
};
DisplayTexts DisplayModeTexts();

// One 8-bit channel of a 0x00RRGGBB colour: blue at shift 0, green 8, red 16.
int Channel(DWORD colour, int shift);

inline int Width(const RECT& rect)
{
    return rect.right - rect.left;
}

inline int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

// A region that is deleted however the test ends.
struct DeleteRegion {
    void operator()(HRGN region) const { DeleteObject(region); }
};
using ScopedRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, DeleteRegion>;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program; the test fails if its window does not appear.
    RunningProgram& Start();

    // The window's controls in creation order: Apply, Auto, Exit, width,
    // height, credit, and the two captions.
    static std::vector<HWND> Controls(const RunningProgram& program) { return ChildWindows(program.window); }

    static POINT OnScreen(const RunningProgram& program, int x, int y);

    SavedGameSettings saved_;
    std::vector<RunningProgram> programs_;
};
