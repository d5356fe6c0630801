// What the screen shows of the window, pixel by pixel, compared with the
// texture the program carries.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_bitmap.h"
#include "fixture.h"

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

// How far apart two colours are: their widest difference in one channel.
int ColourDistance(DWORD a, DWORD b)
{
    int widest = 0;
    for (int shift : {0, 8, 16})
        widest = std::max(widest, std::abs(Channel(a, shift) - Channel(b, shift)));
    return widest;
}

// The system's themed buttons are rounded, and their outermost corner
// pixels show what the window draws behind them when asked by the button's
// colour message: the texture there, not a light box around the button.
TEST_F(WindowPixelsTest, ButtonCornersShowTheTexture)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    const RECT client = ClientRectOnScreen(program.window);
    const struct {
        const char* what;
        HWND button;
    } buttons[] = {{"Apply", controls[0]}, {"Auto", controls[1]}, {"Exit", controls[2]}};
    for (const auto& button : buttons) {
        const RECT rect = ClientRectOnScreen(button.button);
        for (const POINT corner : {POINT{rect.left, rect.top}, POINT{rect.right - 1, rect.top},
                                   POINT{rect.left, rect.bottom - 1}, POINT{rect.right - 1, rect.bottom - 1}}) {
            SCOPED_TRACE(::testing::Message() << button.what << ", corner " << corner.x - rect.left << ","
                                              << corner.y - rect.top);
            const DWORD texture = texture_.ColourAt(corner.x - client.left, corner.y - client.top);
            DWORD seen = 0, face = 0;
            const auto shows_texture = [&] {  // the window may still be painting
                // The face above the caption, inside the edge.
                face = CaptureScreen({(rect.left + rect.right) / 2, rect.top + 3, (rect.left + rect.right) / 2 + 1,
                                      rect.top + 4})[0];
                seen = CaptureScreen({corner.x, corner.y, corner.x + 1, corner.y + 1})[0];
                return ColourDistance(seen, texture) < ColourDistance(seen, face);
            };
            EXPECT_TRUE(WaitUntil(shows_texture)) << std::hex << "0x" << seen << ", nearer the button's face 0x"
                                                  << face << " than the texture 0x" << texture;
        }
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

std::string WideToUtf8(const std::wstring& text)
{
    std::string utf8(text.size() * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<size_t>(std::max(n, 0)));
    return utf8;
}

// How far each pixel of a control's rectangle is covered by text (0 to 1,
// below 0 for what is no blend of the text and what lies behind), row by row.
using InkMask = std::vector<double>;
constexpr double kInk = 0.5;    // this covered or more is ink
constexpr double kBlank = 0.2;  // less is no ink; between, smoothing's edges

// What lies behind a control's text at a point of its rectangle, as
// 0x00RRGGBB, and the text's colour.
struct TextLook {
    std::function<DWORD(int, int)> behind;
    DWORD colour;
};

// The ink of pixels (0x00RRGGBB, row by row) that show text over look.behind.
InkMask InkOf(const std::vector<DWORD>& pixels, int width, const TextLook& look)
{
    InkMask ink(pixels.size());
    for (size_t i = 0; i < ink.size(); ++i) {
        const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        ink[i] = TextCoverage(pixels[i], look.behind(x, y), look.colour);
    }
    return ink;
}

// The text drawn in font at the top left of a bitmap of the given size, over
// and in the colours a control draws it with, as ink.
InkMask DrawnInk(const std::wstring& text, HFONT font, int width, int height, const TextLook& look)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, font);
    auto* pixels = static_cast<DWORD*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = look.behind(x, y);
    SetTextColor(dc, RGB(Channel(look.colour, 16), Channel(look.colour, 8), Channel(look.colour, 0)));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
    InkMask ink = InkOf(std::vector<DWORD>(pixels, pixels + width * height), width, look);
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ink;
}

// The smallest rectangle that holds all of a mask's ink; empty when none.
RECT InkBounds(const InkMask& ink, int width)
{
    const int height = static_cast<int>(ink.size()) / width;
    RECT bounds = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink[static_cast<size_t>(y * width + x)] >= kInk)
                bounds = {std::min<LONG>(bounds.left, x), std::min<LONG>(bounds.top, y),
                          std::max<LONG>(bounds.right, x + 1), std::max<LONG>(bounds.bottom, y + 1)};
    return bounds;
}

// The mask as rows of '#' and '.', for a message.
std::string InkPicture(const InkMask& ink, int width, const RECT& bounds)
{
    std::string picture;
    for (int y = bounds.top; y < bounds.bottom; ++y) {
        picture += '\n';
        for (int x = bounds.left; x < bounds.right; ++x)
            picture += ink[static_cast<size_t>(y * width + x)] >= kInk ? '#' : '.';
    }
    return picture;
}

// How many points are ink in one mask and blank in the other, with seen
// shifted onto drawn where they match best: the control places its text
// itself, and may clip a row of it.
size_t InkDifference(const InkMask& drawn, const InkMask& seen, int width)
{
    const int height = static_cast<int>(drawn.size()) / width;
    const RECT from = InkBounds(drawn, width), to = InkBounds(seen, width);
    size_t best = drawn.size();
    for (int dy = to.top - from.top - 2; dy <= to.top - from.top + 2; ++dy)
        for (int dx = to.left - from.left - 2; dx <= to.left - from.left + 2; ++dx) {
            size_t differ = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const double a = drawn[static_cast<size_t>(y * width + x)];
                    const int sx = x + dx, sy = y + dy;
                    const double b = sx >= 0 && sx < width && sy >= 0 && sy < height
                                         ? seen[static_cast<size_t>(sy * width + sx)]
                                         : 0;
                    differ += (a >= kInk && b < kBlank) || (b >= kInk && a < kBlank);
                }
            best = std::min(best, differ);
        }
    return best;
}

// Whether letter draws in font as a letter that no font has: the box or
// blank of the font, when neither it nor any font that the system links to
// it for the letters it lacks has one.
bool DrawnAsMissing(wchar_t letter, HFONT font)
{
    constexpr int kSide = 64;
    const TextLook look = {[](int, int) { return DWORD{0}; }, 0xFFFFFF};
    const auto ink = [&](const std::wstring& text) {
        std::vector<bool> mask;
        for (const double coverage : DrawnInk(text, font, kSide, kSide, look))
            mask.push_back(coverage >= kInk);
        return mask;
    };
    return ink(std::wstring(1, letter)) == ink(std::wstring(1, L'\xFFFF'));
}

// Each caption on the screen, whatever the system's code page, is its own
// text drawn in its control's font: not '?', boxes or another code page's
// letters.
using CaptionInkTest = ScreenTest;

TEST_F(CaptionInkTest, EachCaptionShowsItsTextInItsControlsFont)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    ASSERT_EQ(controls.size(), 8u);
    const COLORREF button_text = GetSysColor(COLOR_BTNTEXT), button_face = GetSysColor(COLOR_BTNFACE);
    const auto rgb = [](COLORREF colour) {
        return static_cast<DWORD>(GetRValue(colour)) << 16 | static_cast<DWORD>(GetGValue(colour)) << 8 |
               GetBValue(colour);
    };
    const struct {
        size_t control;
        const wchar_t* text;
        bool button;  // its own face behind black text; else the texture behind white
    } captions[] = {
        {0, L"Применить", true}, {1, L"Авто", true}, {2, L"Выйти", true},
        {6, L"Ширина :", false}, {7, L"Высота :", false},
    };
    const RECT client = ClientRectOnScreen(program.window);
    for (const auto& caption : captions) {
        const std::wstring text = caption.text;
        SCOPED_TRACE(::testing::Message() << "control " << caption.control + 1);
        HWND control = controls[caption.control];
        // Given no font, it draws in the system font, which this process can
        // draw in too; another process's font it cannot.
        ASSERT_EQ(SendMessageW(control, WM_GETFONT, 0, 0), 0) << "the control has a font of its own";
        auto* font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));

        // Boxes drawn for letters the font lacks would match themselves:
        // that is this system's fonts, not the program.
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        const auto missing = static_cast<size_t>(std::count_if(
            text.begin(), text.end(), [&](wchar_t letter) { return letter != L' ' && DrawnAsMissing(letter, font); }));
        EXPECT_EQ(missing, 0u) << "this system lacks the fonts for code page " << GetACP() << ": its font for "
                               << "the caption, \"" << WideToUtf8(face) << "\", has no glyph for " << missing
                               << " of its letters (a CJK font is in scripts/packages.txt)";

        // Buttons draw an edge around their face.
        RECT rect = ClientRectOnScreen(control);
        if (caption.button)
            InflateRect(&rect, -3, -3);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        const TextLook look = {[&](int x, int y) {
                                   return caption.button ? rgb(button_face)
                                                         : texture_.ColourAt(rect.left + x - client.left,
                                                                       rect.top + y - client.top);
                               },
                               caption.button ? rgb(button_text) : 0xFFFFFF};
        const InkMask expected = DrawnInk(text, font, width, height, look);
        const RECT want = InkBounds(expected, width);
        ASSERT_LT(want.left, want.right) << "the text draws no ink in its font";

        const auto ink = static_cast<size_t>(
            std::count_if(expected.begin(), expected.end(), [](double coverage) { return coverage >= kInk; }));
        InkMask seen;
        RECT got{};
        size_t differ = 0;
        const auto compare = [&] {
            seen = InkOf(CaptureScreen(rect), width, look);
            got = InkBounds(seen, width);
            differ = InkDifference(expected, seen, width);
            return differ * 10 <= ink;
        };
        WaitUntil(compare);  // the window may still be painting
        EXPECT_NEAR(got.right - got.left, want.right - want.left, 1) << "the width of its ink";
        EXPECT_LE(differ * 10, ink) << differ << " of " << ink << " points of ink differ";
        if (HasFailure())
            std::printf("in the font \"%s\":%s\non the screen:%s\n", WideToUtf8(face).c_str(),
                        InkPicture(expected, width, want).c_str(), InkPicture(seen, width, got).c_str());
    }
}

}  // namespace
