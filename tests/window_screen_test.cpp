// What the screen shows of the window, pixel by pixel, compared with the
// texture the program carries.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_bitmap.h"
#include "window_fixture.h"

namespace {

class ScreenTest : public ProgramTest {
protected:
    void SetUp() override
    {
        if (!ScreenReadable())
            GTEST_SKIP() << "screen pixels: Wine cannot read the screen back under " << WindowManager();
        ASSERT_TRUE(texture_.Whole());
        ProgramTest::SetUp();
    }

    const BackgroundBitmap texture_ = BackgroundBitmap::FromProgram();
};

using WindowPixelsTest = ScreenTest;

TEST_F(WindowPixelsTest, SurfaceIsTheTiledTextureAndCornersAreCut)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);

    // A band below the buttons, left of the credit: texture only.
    const RECT client = ClientRectOnScreen(program.window);
    const RECT band = {client.left + 20, client.top + 104, client.left + 210, client.top + 128};
    int wrong = 0;
    std::string first_wrong;
    WaitUntil([&] {  // the window may still be painting
        const std::vector<DWORD> pixels = CaptureScreen(band);
        wrong = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left; x < band.right; ++x) {
                const DWORD seen =
                    pixels[static_cast<size_t>((y - band.top) * (band.right - band.left) + x - band.left)];
                const DWORD expected = texture_.ColourAt(x - client.left, y - client.top);
                if (seen != expected && wrong++ == 0)
                    first_wrong = (::testing::Message() << "at " << x - client.left << "," << y - client.top
                                                        << ": 0x" << std::hex << seen << " instead of 0x" << expected)
                                      .GetString();
            }
        return wrong == 0;
    });
    EXPECT_EQ(wrong, 0) << first_wrong;

    // The rounded outline cuts the corners: what shows there is whatever lies
    // behind the window, not the texture.
    const std::set<DWORD> colours = texture_.Colours();
    RECT rect{};
    GetWindowRect(program.window, &rect);
    for (const POINT corner : {POINT{rect.left, rect.top}, POINT{rect.right - 1, rect.top},
                               POINT{rect.left, rect.bottom - 1}, POINT{rect.right - 1, rect.bottom - 1}}) {
        const DWORD seen = CaptureScreen({corner.x, corner.y, corner.x + 1, corner.y + 1})[0];
        EXPECT_EQ(colours.count(seen), 0u) << "corner " << corner.x << "," << corner.y;
    }
}

// How far seen lies from the texture colour towards the text colour (0 to
// 1), or -1 when it is no blend of the two: smoothed text edges are blends,
// each channel between the two colours' own.
double TextCoverage(DWORD seen, DWORD texture, DWORD text)
{
    int widest = 0;
    for (int shift : {0, 8, 16}) {
        const int low = std::min(Channel(texture, shift), Channel(text, shift));
        const int high = std::max(Channel(texture, shift), Channel(text, shift));
        if (Channel(seen, shift) < low - 8 || Channel(seen, shift) > high + 8)
            return -1;
        if (high - low > std::abs(Channel(text, widest) - Channel(texture, widest)))
            widest = shift;
    }
    return static_cast<double>(Channel(seen, widest) - Channel(texture, widest)) /
           (Channel(text, widest) - Channel(texture, widest));
}

// Counts the pixels of a label's rectangle by what they show.
struct LabelPixels {
    int text = 0;     // mostly the text colour
    int texture = 0;  // exactly the window's texture
    int other = 0;    // neither, nor a blend of the two
    // The one nearest the text colour: the text's own colour, unblended,
    // where the text covers whole pixels.
    DWORD strongest = 0;
    double strongest_coverage = -1;
};

LabelPixels CountLabelPixels(HWND window, HWND label, DWORD text_colour, const BackgroundBitmap& texture)
{
    const RECT client = ClientRectOnScreen(window);
    const RECT rect = ClientRectOnScreen(label);
    const std::vector<DWORD> pixels = CaptureScreen(rect);
    // The credit reaches the window's edge, part of it into a rounded corner,
    // where the screen shows what lies behind the window.
    const ScopedRegion outline(CreateRectRgn(0, 0, 0, 0));
    GetWindowRgn(window, outline.get());
    LabelPixels count;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            if (!PtInRegion(outline.get(), x - client.left, y - client.top))
                continue;
            const DWORD seen = pixels[static_cast<size_t>((y - rect.top) * (rect.right - rect.left) + x - rect.left)];
            const DWORD behind = texture.ColourAt(x - client.left, y - client.top);
            const double coverage = TextCoverage(seen, behind, text_colour);
            if (coverage > count.strongest_coverage) {
                count.strongest = seen;
                count.strongest_coverage = coverage;
            }
            if (seen == behind)
                ++count.texture;
            else if (coverage >= 0.7)
                ++count.text;
            else if (coverage < 0)
                ++count.other;
        }
    return count;
}

using CaptionsTest = ScreenTest;

TEST_F(CaptionsTest, CaptionsAreWhiteAndTheCreditBlueOverTheTexture)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    const struct {
        const char* what;
        HWND label;
        DWORD colour;  // 0xRRGGBB
    } labels[] = {
        {"width caption", controls[6], 0xFFFFFF},
        {"height caption", controls[7], 0xFFFFFF},
        {"credit", controls[5], 0x0000C8},
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(label.what);
        // Text in its colour, and the texture, not a background box, around it.
        LabelPixels count;
        WaitUntil([&] {
            count = CountLabelPixels(program.window, label.label, label.colour, texture_);
            return count.text > 20 && count.texture > 600 && count.other == 0 && count.strongest == label.colour;
        });
        EXPECT_GT(count.text, 20);
        EXPECT_GT(count.texture, 600);  // of 1200
        EXPECT_EQ(count.other, 0);
        // Exactly the colour, where blends and near colours pass the counts.
        EXPECT_EQ(count.strongest, label.colour) << std::hex << "0x" << count.strongest << " instead of 0x"
                                                 << label.colour;
    }
}

// The credit's extent in the font a label draws in when none is set.
SIZE SystemFontExtent(const wchar_t* text, TEXTMETRICW& metrics)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &extent);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return extent;
}

TEST_F(WindowPixelsTest, CreditIsDrawnWholeOnOneLine)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    HWND credit = Controls(program)[5];
    TEXTMETRICW metrics{};
    const SIZE extent = SystemFontExtent(L"by Tolvane", metrics);
    ASSERT_GT(extent.cx, 0);

    // The rows and columns that hold text pixels, relative to the label.
    const RECT client = ClientRectOnScreen(program.window);
    const RECT label = ClientRectOnScreen(credit);
    const int width = label.right - label.left, height = label.bottom - label.top;
    RECT ink{};
    const auto find_ink = [&] {
        const std::vector<DWORD> pixels = CaptureScreen(label);
        ink = {width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const DWORD behind = texture_.ColourAt(label.left + x - client.left, label.top + y - client.top);
                if (TextCoverage(pixels[static_cast<size_t>(y * width + x)], behind, 0x0000C8) >= 0.5) {
                    ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x),
                           std::max<LONG>(ink.bottom, y)};
                }
            }
        return ink.right - ink.left + 1 >= extent.cx - 4;
    };
    WaitUntil(find_ink);  // the window may still be painting
    SCOPED_TRACE(::testing::Message() << "text " << extent.cx << " wide, " << metrics.tmHeight
                                      << " high; ink from " << ink.left << "," << ink.top << " to " << ink.right
                                      << "," << ink.bottom << " in a " << width << " by " << height << " label");
    ASSERT_GE(ink.right, 0) << "no text drawn";
    // The whole text's width, starting at the label's left...
    EXPECT_LE(ink.left, 2);
    EXPECT_GE(ink.right - ink.left + 1, extent.cx - 4);
    EXPECT_LE(ink.right, extent.cx);
    // ...on one line, and clear of the bottom edge, where a second line would
    // be cut off.
    EXPECT_LE(ink.bottom - ink.top + 1, metrics.tmHeight);
    EXPECT_LT(ink.bottom, height - 1);
}

}  // namespace
