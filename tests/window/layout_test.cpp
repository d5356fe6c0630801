// The window as the program lays it out: where it stands, its shape and
// style, and its controls.

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <iterator>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using WindowLayoutTest = ProgramTest;

TEST_F(WindowLayoutTest, WindowIsCentredFramelessAndRounded)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);

    RECT rect{};
    GetWindowRect(program.window, &rect);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    EXPECT_EQ(rect.left, x);
    EXPECT_EQ(rect.top, y);
    EXPECT_EQ(rect.right - rect.left, kWidth);
    EXPECT_EQ(rect.bottom - rect.top, kHeight);
    // No frame is left: the client area is the whole window.
    const RECT client = ClientRectOnScreen(program.window);
    EXPECT_TRUE(EqualRect(&client, &rect));
    // On the displays that scripts/test and the sessions use: odd ones
    // truncate (1301 / 2 and 761 / 2).
    const struct {
        const char* display;
        int width, height, x, y;
    } known[] = {{"1600x900", 1600, 900, 650, 380}, {"1601x901", 1601, 901, 650, 380}};
    for (const auto& display : known) {
        if (TestDisplay() == display.display) {
            EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), display.width);
            EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), display.height);
            EXPECT_EQ(x, display.x);
            EXPECT_EQ(y, display.y);
        }
    }

    const auto style = static_cast<DWORD>(GetWindowLongA(program.window, GWL_STYLE));
    constexpr DWORD kChecked = WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME |
                               WS_CHILD | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    EXPECT_EQ(style & kChecked, 0x90080000u) << std::hex << style;
    EXPECT_EQ(GetWindowLongA(program.window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);

    char title[32] = {};
    GetWindowTextA(program.window, title, sizeof title);
    EXPECT_STREQ(title, "Kelvorin");

    const ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
    const ScopedRegion expected(CreateRoundRectRgn(0, 0, kWidth, kHeight, 25, 25));
    ASSERT_EQ(GetWindowRgn(program.window, region.get()), COMPLEXREGION);
    // The same pixels, however the system splits them into rectangles.
    EXPECT_EQ(CombineRgn(region.get(), region.get(), expected.get(), RGN_XOR), NULLREGION);
}

// Runs under both code pages: the captions must read the same.
using ControlsTest = ProgramTest;

TEST_F(ControlsTest, ControlsInOrderWithTheirClassesTextsAndPlaces)
{
    // Runs under both code pages: the captions must read the same.
    char expected_code_page[8];
    if (GetEnvironmentVariableA("KELVORIN_EXPECT_ACP", expected_code_page, sizeof expected_code_page) > 0) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(atoi(expected_code_page)));
    }

    SavedGameSettings::Prepare(Stored(1280, 1024));
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);

    const struct {
        const wchar_t* class_name;
        const wchar_t* text;
        DWORD style;
        RECT rect;
    } expected[] = {
        {L"Button", L"Применить", 0, {20, 70, 100, 100}},
        {L"Button", L"Авто", 0, {110, 70, 190, 100}},
        {L"Button", L"Выйти", 0, {200, 70, 280, 100}},
        {L"Edit", L"1280", ES_NUMBER | ES_CENTER, {20, 40, 140, 56}},
        {L"Edit", L"1024", ES_NUMBER | ES_CENTER, {160, 40, 280, 56}},
        {L"Static", L"by Tolvane", 0, {220, 110, 300, 130}},
        {L"Static", L"Ширина :", 0, {20, 10, 80, 30}},
        {L"Static", L"Высота :", 0, {160, 10, 220, 30}},
    };
    const std::vector<HWND> controls = Controls(program);
    ASSERT_EQ(controls.size(), std::size(expected));
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "control " << i + 1);
        const auto& want = expected[i];
        HWND control = controls[i];
        wchar_t class_name[32] = {};
        GetClassNameW(control, class_name, 32);
        EXPECT_EQ(_wcsicmp(class_name, want.class_name), 0);
        EXPECT_EQ(WindowTextW(control), want.text);
        const RECT rect = RectInParent(control);
        EXPECT_EQ(rect.left, want.rect.left);
        EXPECT_EQ(rect.top, want.rect.top);
        EXPECT_EQ(rect.right, want.rect.right);
        EXPECT_EQ(rect.bottom, want.rect.bottom);
        EXPECT_EQ(GetDlgCtrlID(control), 0);
        EXPECT_EQ(GetParent(control), program.window);

        const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
        EXPECT_EQ(style & 0xFFFF0000u, static_cast<DWORD>(WS_CHILD | WS_VISIBLE)) << std::hex << style;
        // The low word holds the control's own style: a plain push button,
        // a plain label, a centred digits-only field without scrolling.
        EXPECT_EQ(style & 0xFFFFu, want.style) << std::hex << style;
        const auto ex_style = static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE));
        EXPECT_EQ(ex_style & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE), 0u);
    }
}

}  // namespace
