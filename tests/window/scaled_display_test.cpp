// The window on a display at 144 dots per inch, as players with a large
// display set it in winecfg; window_dpi144 runs these. Kelvorin is not
// DPI-aware, so the system lays its window out and draws it at 96 and shows
// it scaled by 1.5. This process is made DPI-aware so that it sees the
// screen in the display's own pixels, as the player does; otherwise the
// system would hand it scaled coordinates too.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using SetThreadDpiContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// A top-level label of this process's own, made while its thread is not
// DPI-aware, as a program that is not makes its windows; its width and
// height are in such a program's pixels. Not made where a thread cannot
// have a DPI awareness of its own (Windows before 10).
class UnawareLabel {
public:
    UnawareLabel(const wchar_t* text, int width, int height)
    {
        // Looked up at run time, so that the tests start where it is missing.
        const auto set_context = reinterpret_cast<SetThreadDpiContext>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
        if (set_context == nullptr)
            return;
        DPI_AWARENESS_CONTEXT was = set_context(DPI_AWARENESS_CONTEXT_UNAWARE);
        window_ = CreateWindowExW(WS_EX_TOPMOST, L"Static", text, WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        set_context(was);
    }
    ~UnawareLabel()
    {
        if (window_ != nullptr)
            DestroyWindow(window_);
    }
    UnawareLabel(const UnawareLabel&) = delete;
    UnawareLabel& operator=(const UnawareLabel&) = delete;

    bool Made() const { return window_ != nullptr; }
    RECT OnScreen() const
    {
        RECT rect{};
        GetWindowRect(window_, &rect);
        return rect;
    }
    // Its messages come to this thread: handles them, so that it paints.
    static void HandleMessages()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }

private:
    HWND window_ = nullptr;
};

// Where a label's text shows on the screen: the columns from its first
// pixel to its last, and the runs of rows it is on, one run for each line.
struct Ink {
    int width = 0;
    int lines = 0;
};

Ink FindInk(const RECT& rect, bool (*is_text)(DWORD))
{
    const std::vector<DWORD> pixels = CaptureScreen(rect);
    int first = Width(rect), last = -1, lines = 0;
    bool row_above = false;
    for (int y = 0; y < Height(rect); ++y) {
        bool row = false;
        for (int x = 0; x < Width(rect); ++x)
            if (is_text(pixels[static_cast<size_t>(y * Width(rect) + x)])) {
                row = true;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        if (row && !row_above)
            ++lines;
        row_above = row;
    }
    return {last >= first ? last - first + 1 : 0, lines};
}

// The credit's blue, 0x0000C8, over the dark texture, or mostly so.
bool IsBlueText(DWORD colour)
{
    return Channel(colour, 0) - std::max(Channel(colour, 8), Channel(colour, 16)) > 100;
}

// A label's own black text over the light face it has on its own.
bool IsDarkText(DWORD colour)
{
    return Channel(colour, 0) < 0x80 && Channel(colour, 8) < 0x80 && Channel(colour, 16) < 0x80;
}

class ScaledDisplayTest : public ProgramTest {
protected:
    void SetUp() override
    {
        SetProcessDPIAware();
        HDC screen = GetDC(nullptr);
        dpi_ = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        if (dpi_ == 96)
            GTEST_SKIP() << "the display is not scaled (96 dots per inch); window_dpi144 runs these at 144";
        const UnawareLabel probe(L"", 200, 20);
        if (!probe.Made())
            GTEST_SKIP() << "this system cannot make a window that is not DPI-aware in a process that is";
        if (Width(probe.OnScreen()) == 200)
            GTEST_SKIP() << "this system does not scale the windows of programs that are not DPI-aware "
                            "(Wine before 10 does not): a window 200 pixels wide stays so at "
                         << dpi_ << " dots per inch";
        ASSERT_EQ(Width(probe.OnScreen()), Scaled(200));
        ProgramTest::SetUp();
    }

    // A length in the program's own pixels, in the display's.
    int Scaled(int length) const { return MulDiv(length, dpi_, 96); }

    int dpi_ = 96;
};

TEST_F(ScaledDisplayTest, WindowIsShownScaledAsAWholeAndCentred)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);

    RECT rect{};
    GetWindowRect(program.window, &rect);
    EXPECT_EQ(Width(rect), Scaled(kWidth));
    EXPECT_EQ(Height(rect), Scaled(kHeight));
    // Centred in the program's own pixels, so to within one of the display's.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - Scaled(kWidth)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - Scaled(kHeight)) / 2;
    EXPECT_LE(std::abs(rect.left - x), 1) << rect.left << " for " << x;
    EXPECT_LE(std::abs(rect.top - y), 1) << rect.top << " for " << y;
    const struct {
        const char* display;
        int left, top;
    } known[] = {{"1600x900", 575, 345}, {"1601x901", 575, 345}};
    for (const auto& display : known) {
        if (TestDisplay() == display.display) {
            EXPECT_EQ(rect.left, display.left);
            EXPECT_EQ(rect.top, display.top);
        }
    }

    // On the screen, each button's light face reaches the lower right corner
    // of its place, which lies outside a window drawn at its own size.
    const std::vector<HWND> controls = Controls(program);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::Message() << "button " << i + 1);
        const RECT button = ClientRectOnScreen(controls[i]);
        const POINT inside = {button.right - Scaled(4), button.bottom - Scaled(4)};
        DWORD seen = 0;
        const auto light = [&] { return std::min({Channel(seen, 0), Channel(seen, 8), Channel(seen, 16)}) >= 0xC0; };
        WaitUntil([&] {  // the window may still be painting
            seen = CaptureScreen({inside.x, inside.y, inside.x + 1, inside.y + 1})[0];
            return light();
        });
        EXPECT_TRUE(light()) << "at " << inside.x - rect.left << "," << inside.y - rect.top << ": 0x" << std::hex
                             << seen;
    }
}

TEST_F(ScaledDisplayTest, AutoFillsInTheDisplaysOwnPixels)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    HWND automatic = controls[1], width = controls[3], height = controls[4];

    Click(CentreOf(ClientRectOnScreen(automatic)));
    // The display's mode, as this DPI-aware process sees it: not the
    // smaller size the system hands to a program that is not.
    const DisplayTexts display = DisplayModeTexts();
    EXPECT_TRUE(WaitUntil([&] { return WindowTextA(width) == display.width; })) << WindowTextA(width);
    EXPECT_EQ(WindowTextA(height), display.height);
    // As the session gives it: WIDTHxHEIGHT.
    const std::string session = TestDisplay();
    if (!session.empty()) {
        EXPECT_EQ(display.width, session.substr(0, session.find('x')));
        EXPECT_EQ(display.height, session.substr(session.find('x') + 1));
    }
}

TEST_F(ScaledDisplayTest, DraggingTheSurfaceMovesTheWindow)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    RECT before{};
    GetWindowRect(program.window, &before);

    // Multiples of 3, so that the program's own pixels move by whole ones.
    Drag(OnScreen(program, Scaled(150), Scaled(120)), -201, 99);
    RECT after{};
    EXPECT_TRUE(WaitUntil([&] {
        GetWindowRect(program.window, &after);
        return after.left == before.left - 201 && after.top == before.top + 99;
    })) << after.left << "," << after.top;
    EXPECT_EQ(Width(after), Scaled(kWidth));
    EXPECT_EQ(Height(after), Scaled(kHeight));
}

TEST_F(ScaledDisplayTest, CreditIsLegibleInFull)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    HWND credit = Controls(program)[5];

    // The same text drawn whole by a window that the system scales in the
    // same way: a label of our own as wide as the program's window.
    const UnawareLabel whole(WindowTextW(credit).c_str(), kWidth, 20);
    ASSERT_TRUE(whole.Made());
    // Less its last row and column of the program's pixels, which the
    // scaling blends with the screen beyond it.
    RECT inside = whole.OnScreen();
    inside.right -= Scaled(1);
    inside.bottom -= Scaled(1);
    Ink expected;
    WaitUntil([&] {
        UnawareLabel::HandleMessages();
        expected = FindInk(inside, IsDarkText);
        return expected.lines == 1;
    });
    ASSERT_EQ(expected.lines, 1) << "our own label did not show its text";

    // On one line, and as wide as the whole text: neither wrapped nor cut.
    Ink shown;
    WaitUntil([&] {
        shown = FindInk(ClientRectOnScreen(credit), IsBlueText);
        return shown.lines == 1 && shown.width >= expected.width - 2;
    });
    EXPECT_EQ(shown.lines, 1) << "the credit's text is on " << shown.lines << " lines";
    EXPECT_GE(shown.width, expected.width - 2) << "of " << expected.width << " pixels of text, "
                                               << shown.width << " show";
}

}  // namespace
