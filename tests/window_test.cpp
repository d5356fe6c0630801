// The real program under Wine, used from outside with real input.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <psapi.h>

#include <gtest/gtest.h>

#include "program_driver.h"
#include "program_path.h"
#include "resolution_store.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 140;

std::vector<RegValue> Stored(uint32_t width, uint32_t height)
{
    return {{kHeightValue, REG_DWORD, DwordBytes(height)}, {kWidthValue, REG_DWORD, DwordBytes(width)}};
}

// What the test scripts say of the session: KELVORIN_TEST_DISPLAY, the
// virtual display's WIDTHxHEIGHT, and KELVORIN_WINDOW_MANAGER, the window
// manager running on it. Empty when not set: run elsewhere, or on a bare X
// server.
std::string SessionSetting(const char* name)
{
    char value[32] = {};
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

std::string TestDisplay()
{
    return SessionSetting("KELVORIN_TEST_DISPLAY");
}

std::string WindowManager()
{
    return SessionSetting("KELVORIN_WINDOW_MANAGER");
}

// Whether Wine can read the screen back. Under a Wayland compositor it reads
// Xwayland's root window, which holds no picture; the desktop tests read the
// compositor's (KELVORIN_DESKTOP_INPUT names where they take input and
// pictures from).
bool ScreenReadable()
{
    const std::string input = SessionSetting("KELVORIN_DESKTOP_INPUT");
    return input.empty() || input == "xtest";
}

// What Auto must show: the display's current mode.
struct DisplayTexts {
    std::string width, height;
};

DisplayTexts DisplayModeTexts()
{
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return {std::to_string(mode.dmPelsWidth), std::to_string(mode.dmPelsHeight)};
}

// A region that is deleted however the test ends.
struct DeleteRegion {
    void operator()(HRGN region) const { DeleteObject(region); }
};
using ScopedRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, DeleteRegion>;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TopLevelWindowsTitled("Kelvorin").empty()) << "a Kelvorin window is already open";
        SavedGameSettings::Prepare(Stored(1024, 768));
    }
    void TearDown() override
    {
        for (auto& program : programs_)
            EndProgram(program);
    }

    // Starts the program; the test fails if its window does not appear.
    RunningProgram& Start()
    {
        programs_.push_back(StartProgram());
        EXPECT_NE(programs_.back().window, nullptr) << "the window did not appear";
        return programs_.back();
    }

    // The window's controls in creation order: Apply, Auto, Exit, width,
    // height, credit, and the two captions.
    static std::vector<HWND> Controls(const RunningProgram& program) { return ChildWindows(program.window); }

    static POINT OnScreen(const RunningProgram& program, int x, int y)
    {
        const RECT client = ClientRectOnScreen(program.window);
        return {client.left + x, client.top + y};
    }

    SavedGameSettings saved_;
    std::vector<RunningProgram> programs_;
};

TEST_F(ProgramTest, WindowIsCentredFramelessAndRounded)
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
    if (TestDisplay() == "1600x900") {
        EXPECT_EQ(x, 650);
        EXPECT_EQ(y, 380);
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

// The background texture's colour at a point of the client area, from the
// bitmap the program carries.
class Texture {
public:
    Texture()
    {
        HMODULE module = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(2));
        if (found != nullptr) {
            const auto* dib = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
            dib_.assign(dib, dib + SizeofResource(module, found));
        }
        FreeLibrary(module);
    }
    bool Loaded() const { return dib_.size() == 1208; }

    DWORD At(int x, int y) const
    {
        const size_t row = 11 - static_cast<size_t>(y % 12);  // stored bottom-up
        const BYTE index = dib_[40 + 1024 + row * 12 + static_cast<size_t>(x % 12)];
        const BYTE* entry = &dib_[40 + 4 * static_cast<size_t>(index)];
        return static_cast<DWORD>(entry[2]) << 16 | static_cast<DWORD>(entry[1]) << 8 | entry[0];
    }
    std::set<DWORD> Colours() const
    {
        std::set<DWORD> colours;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                colours.insert(At(x, y));
        return colours;
    }

private:
    std::vector<BYTE> dib_;
};

// What the screen shows of the window, compared with the texture the program
// carries.
class ScreenTest : public ProgramTest {
protected:
    void SetUp() override
    {
        if (!ScreenReadable())
            GTEST_SKIP() << "screen pixels: under " << WindowManager() << " Xwayland's root window holds no picture";
        ASSERT_TRUE(texture_.Loaded());
        ProgramTest::SetUp();
    }

    const Texture texture_;
};

TEST_F(ScreenTest, SurfaceIsTheTiledTextureAndCornersAreCut)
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
                const DWORD expected = texture_.At(x - client.left, y - client.top);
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

TEST_F(ProgramTest, ControlsInOrderWithTheirClassesTextsAndPlaces)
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

TEST_F(ProgramTest, FieldsStartWithTheStoredValues)
{
    const struct {
        const char* what;
        std::optional<std::vector<RegValue>> stored;
        const char *width, *height;
    } cases[] = {
        {"1024 x 768", Stored(1024, 768), "1024", "768"},
        {"-1 and 0", Stored(0xFFFFFFFF, 0), "-1", "0"},
        {"a long height", Stored(1920, 12345678), "1920", "12345678"},
        {"no height", std::vector<RegValue>{{kWidthValue, REG_DWORD, DwordBytes(800)}}, "800", "800"},
        {"key without values", std::vector<RegValue>{}, "0", "0"},
        {"no key", std::nullopt, "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SavedGameSettings::Prepare(c.stored);
        auto& program = Start();
        ASSERT_NE(program.window, nullptr);
        const std::vector<HWND> controls = Controls(program);
        EXPECT_EQ(WindowTextA(controls[3]), c.width);
        EXPECT_EQ(WindowTextA(controls[4]), c.height);
        // Reading creates nothing.
        EXPECT_EQ(SavedGameSettings::Current(), c.stored);
        EndProgram(program);
    }
}

TEST_F(ProgramTest, ApplyStoresTheFieldsAsTheyAreAndAutoFillsThemFromTheDisplay)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    HWND apply = controls[0], automatic = controls[1], width = controls[3], height = controls[4];

    // Auto: the display's size in the fields, nothing stored.
    Click(CentreOf(ClientRectOnScreen(automatic)));
    const DisplayTexts display = DisplayModeTexts();
    EXPECT_TRUE(WaitUntil([&] { return WindowTextA(width) == display.width; }));
    EXPECT_EQ(WindowTextA(height), display.height);
    EXPECT_EQ(SavedGameSettings::Current(), Stored(1024, 768));

    // Apply stores them.
    Click(CentreOf(ClientRectOnScreen(apply)));
    EXPECT_TRUE(WaitUntil([&] { return SavedGameSettings::Current() == Stored(1600, 900); }));

    // Texts a program puts into the fields are stored as atoi reads them and
    // stay in the fields as they were.
    SendMessageA(width, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("0800"));
    SendMessageA(height, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    Click(CentreOf(ClientRectOnScreen(apply)));
    EXPECT_TRUE(WaitUntil([&] { return SavedGameSettings::Current() == Stored(800, 0); }));
    EXPECT_EQ(WindowTextA(width), "0800");
    EXPECT_EQ(WindowTextA(height), "");
    EXPECT_EQ(WaitForExit(program, 0), STILL_ACTIVE);
}

TEST_F(ProgramTest, ClickingAFieldSelectsItsTextSoTypingReplacesIt)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    HWND apply = controls[0], width = controls[3], height = controls[4];

    const struct {
        HWND field;
        const char* before;
        const char* typed;  // letters are refused by a digits-only field
        const char* after;
    } cases[] = {
        {width, "1024", "12A80", "1280"},
        {height, "768", "720", "720"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        Click(CentreOf(ClientRectOnScreen(c.field)));
        DWORD start = 1, end = 0;
        EXPECT_TRUE(WaitUntil([&] {
            SendMessageA(c.field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            return start == 0 && end == std::strlen(c.before);
        })) << "selection " << start << " to " << end;
        TypeKeys(c.typed);
        EXPECT_TRUE(WaitUntil([&] { return WindowTextA(c.field) == c.after; })) << WindowTextA(c.field);
    }
    Click(CentreOf(ClientRectOnScreen(apply)));
    EXPECT_TRUE(WaitUntil([&] { return SavedGameSettings::Current() == Stored(1280, 720); }));
}

TEST_F(ProgramTest, DraggingTheSurfaceMovesTheWindowButAButtonDoesNot)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const auto window_rect = [&] {
        RECT rect{};
        GetWindowRect(program.window, &rect);
        return rect;
    };
    const RECT before = window_rect();

    // A press on a button goes to the button: the window stays.
    HWND automatic = Controls(program)[1];
    Drag(CentreOf(ClientRectOnScreen(automatic)), 120, 60);
    Sleep(300);
    EXPECT_EQ(window_rect().left, before.left);
    EXPECT_EQ(window_rect().top, before.top);
    // The press ended away from the button, so Auto did not run.
    EXPECT_EQ(WindowTextA(Controls(program)[3]), "1024");

    // A window manager moves the window by the X server's or the
    // compositor's pointer and buttons, which SendInput does not press; the
    // desktop tests drag there with real input.
    if (!WindowManager().empty())
        GTEST_SKIP() << "surface drag: under " << WindowManager() << ", tested with real input";

    // A press on the surface drags the window with the mouse.
    Drag(OnScreen(program, 150, 120), -200, 100);
    EXPECT_TRUE(WaitUntil([&] { return window_rect().left == before.left - 200; }))
        << window_rect().left << "," << window_rect().top;
    EXPECT_EQ(window_rect().top, before.top + 100);
    EXPECT_EQ(window_rect().right - window_rect().left, kWidth);
}

// Swaps the mouse buttons for as long as it lives, as a left-handed user
// has them, and puts the setting back afterwards.
class SwappedButtons {
public:
    SwappedButtons() : was_swapped_(SwapMouseButton(TRUE) != FALSE) {}
    ~SwappedButtons() { SwapMouseButton(was_swapped_); }
    SwappedButtons(const SwappedButtons&) = delete;
    SwappedButtons& operator=(const SwappedButtons&) = delete;

private:
    bool was_swapped_;
};

LRESULT CALLBACK NoteLeftPress(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN)
        SetPropA(window, "left press", reinterpret_cast<HANDLE>(1));
    return DefWindowProcA(window, message, wParam, lParam);
}

// Whether, with the buttons swapped, a press of the physical right button
// reaches a window as a left press. Windows does that; Wine 8 reports the
// setting (SM_SWAPBUTTON) but delivers the physical button.
bool SystemSwapsButtons()
{
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = NoteLeftPress;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "SwapProbe";
    RegisterClassA(&window_class);
    HWND probe = CreateWindowExA(WS_EX_TOPMOST, window_class.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 100,
                                 100, nullptr, nullptr, window_class.hInstance, nullptr);
    {
        const SwappedButtons swapped;
        MoveMouse({50, 50});
        PressButton(Button::Right);
        ReleaseButton(Button::Right);
        WaitUntil(
            [&] {
                MSG message;
                while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&message);
                return GetPropA(probe, "left press") != nullptr;
            },
            500);
    }
    const bool swaps = GetPropA(probe, "left press") != nullptr;
    RemovePropA(probe, "left press");
    DestroyWindow(probe);
    UnregisterClassA(window_class.lpszClassName, window_class.hInstance);
    return swaps;
}

TEST_F(ProgramTest, WithSwappedButtonsThePhysicalRightButtonDrags)
{
    if (!WindowManager().empty())
        GTEST_SKIP() << "under " << WindowManager() << " a drag needs real input";
    if (!SystemSwapsButtons())
        GTEST_SKIP() << "this system does not turn a swapped right press into a left one (Wine does not), "
                        "so a left-handed drag cannot be made here";

    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    RECT before{};
    GetWindowRect(program.window, &before);
    const SwappedButtons swapped;
    Drag(OnScreen(program, 150, 120), 90, -70, Button::Right);
    RECT after{};
    EXPECT_TRUE(WaitUntil([&] {
        GetWindowRect(program.window, &after);
        return after.left == before.left + 90 && after.top == before.top - 70;
    })) << after.left << "," << after.top;
}

TEST_F(ProgramTest, ApplyCreatesTheKeyWhenItIsMissing)
{
    SavedGameSettings::Prepare(std::nullopt);
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    HWND apply = controls[0], width = controls[3], height = controls[4];
    EXPECT_EQ(WindowTextA(width), "0");
    EXPECT_EQ(WindowTextA(height), "0");

    SendMessageA(width, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("1366"));
    SendMessageA(height, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("768"));
    Click(CentreOf(ClientRectOnScreen(apply)));
    EXPECT_TRUE(WaitUntil([&] { return SavedGameSettings::Current() == Stored(1366, 768); }));

    // Removed while the program runs, the key is made again on the next Apply.
    SavedGameSettings::Prepare(std::nullopt);
    Click(CentreOf(ClientRectOnScreen(apply)));
    EXPECT_TRUE(WaitUntil([&] { return SavedGameSettings::Current() == Stored(1366, 768); }));
}

// Texts no keyboard can type, put into the fields by another program: Apply
// stores what msvcrt's atoi makes of their first 63 characters, the fields
// keep them, and the program goes on.
TEST_F(ProgramTest, ApplyTakesAnyTextAProgramPutsIntoTheFields)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    HWND apply = controls[0], width = controls[3], height = controls[4];

    std::string seventy_digits;
    while (seventy_digits.size() < 70)
        seventy_digits += "1234567890";
    const std::string texts[] = {
        seventy_digits, "abc", "  -12 34", "+-5", "\t+42", "-", "\xC0\xE2\xF2\xEE 1",
        "\xFF" "99",  // NOLINT(bugprone-suspicious-missing-comma): split to end the escape
        "7\xB9", "99999999999", "-2147483648", "",
    };
    const auto atoi63 = [](const std::string& text) { return static_cast<uint32_t>(atoi(text.substr(0, 63).c_str())); };
    for (size_t i = 0; i < std::size(texts); ++i) {
        const std::string& w = texts[i];
        const std::string& h = texts[(i + 1) % std::size(texts)];
        SCOPED_TRACE(::testing::Message() << "width \"" << w << "\", height \"" << h << '"');
        SendMessageA(width, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
        SendMessageA(height, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(h.c_str()));
        SendMessageA(apply, BM_CLICK, 0, 0);
        EXPECT_EQ(SavedGameSettings::Current(), Stored(atoi63(w), atoi63(h)));
        EXPECT_EQ(WindowTextA(width), w);
        EXPECT_EQ(WindowTextA(height), h);
    }
    EXPECT_EQ(WaitForExit(program, 0), STILL_ACTIVE);
}

struct ResourceCounts {
    DWORD gdi_objects, user_objects, handles;
    SIZE_T working_set;
};

ResourceCounts CountResources(HANDLE process)
{
    ResourceCounts counts{GetGuiResources(process, GR_GDIOBJECTS), GetGuiResources(process, GR_USEROBJECTS), 0, 0};
    if (!GetProcessHandleCount(process, &counts.handles))
        counts.handles = 0;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process, &memory, sizeof memory);
    counts.working_set = memory.WorkingSetSize;
    return counts;
}

TEST_F(ProgramTest, EnduresAThousandAppliesAndAutos)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::vector<HWND> controls = Controls(program);
    HWND apply = controls[0], automatic = controls[1], width = controls[3], height = controls[4];

    // Once each first, so that what the system makes lazily already exists.
    SendMessageA(automatic, BM_CLICK, 0, 0);
    SendMessageA(apply, BM_CLICK, 0, 0);
    const ResourceCounts before = CountResources(program.process.hProcess);

    const DisplayTexts display = DisplayModeTexts();
    uint32_t last_width = 0, last_height = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        last_width = 640 + i;
        last_height = (i * 7919) % 100000;
        SendMessageA(width, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::to_string(last_width).c_str()));
        SendMessageA(height, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::to_string(last_height).c_str()));
        SendMessageA(apply, BM_CLICK, 0, 0);
        SendMessageA(automatic, BM_CLICK, 0, 0);
        if (i % 250 == 0) {
            ASSERT_EQ(SavedGameSettings::Current(), Stored(last_width, last_height)) << "press " << i;
            ASSERT_EQ(WindowTextA(width), display.width) << "press " << i;
        }
    }

    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(program.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0)
        << "the program no longer answers";
    EXPECT_EQ(SavedGameSettings::Current(), Stored(last_width, last_height));
    EXPECT_EQ(WindowTextA(width), display.width);
    EXPECT_EQ(WindowTextA(height), display.height);

    // Wine reports neither GUI object counts nor another process's handle
    // count (both read 0); what it does not report is said, not compared.
    const ResourceCounts after = CountResources(program.process.hProcess);
    const struct {
        const char* what;
        DWORD before, after;
    } counts[] = {
        {"GDI objects", before.gdi_objects, after.gdi_objects},
        {"USER objects", before.user_objects, after.user_objects},
        {"handles", before.handles, after.handles},
    };
    for (const auto& count : counts) {
        if (count.before == 0)
            std::printf("%s: not reported by this system, not compared\n", count.what);
        else
            EXPECT_LE(count.after, count.before) << count.what;
    }
    EXPECT_GT(before.working_set, 0u);
    EXPECT_EQ(ChildWindows(program.window).size(), 8u);
    // A leak of anything per press would show as megabytes by now.
    EXPECT_LT(after.working_set, before.working_set + 512 * 1024)
        << "working set: " << before.working_set << " bytes before, " << after.working_set << " after";
}

// One 8-bit channel of a 0x00RRGGBB colour: blue at shift 0, green 8, red 16.
int Channel(DWORD colour, int shift)
{
    return static_cast<int>(colour >> shift & 0xFF);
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
};

LabelPixels CountLabelPixels(HWND window, HWND label, DWORD text_colour, const Texture& texture)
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
            const DWORD behind = texture.At(x - client.left, y - client.top);
            const double coverage = TextCoverage(seen, behind, text_colour);
            if (seen == behind)
                ++count.texture;
            else if (coverage >= 0.7)
                ++count.text;
            else if (coverage < 0)
                ++count.other;
        }
    return count;
}

TEST_F(ScreenTest, CaptionsAreWhiteAndTheCreditBlueOverTheTexture)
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
            return count.text > 20 && count.texture > 600 && count.other == 0;
        });
        EXPECT_GT(count.text, 20);
        EXPECT_GT(count.texture, 600);  // of 1200
        EXPECT_EQ(count.other, 0);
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

TEST_F(ScreenTest, CreditIsDrawnWholeOnOneLine)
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
                const DWORD behind = texture_.At(label.left + x - client.left, label.top + y - client.top);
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

TEST_F(ProgramTest, ExitAndClosingEndTheProgramWithZero)
{
    const struct {
        const char* what;
        void (*end)(const RunningProgram&);
    } ways[] = {
        {"Exit button", [](const RunningProgram& p) { Click(CentreOf(ClientRectOnScreen(ChildWindows(p.window)[2]))); }},
        {"WM_CLOSE", [](const RunningProgram& p) { PostMessageA(p.window, WM_CLOSE, 0, 0); }},
        {"Alt+F4", [](const RunningProgram& p) {
             Click(CentreOf(ClientRectOnScreen(ChildWindows(p.window)[7])));
             // Keys go to the foreground window, which a window manager may
             // make it only a moment after the click on a busy machine.
             EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == p.window; }, 5000));
             PressKeys({VK_MENU, VK_F4});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        auto& program = Start();
        ASSERT_NE(program.window, nullptr);
        way.end(program);
        EXPECT_EQ(WaitForExit(program), 0u);
        EXPECT_TRUE(TopLevelWindowsTitled("Kelvorin").empty());
        EndProgram(program);
    }
}

TEST_F(ProgramTest, SecondStartEndsAtOnceAndLeavesTheFirstAlone)
{
    auto& first = Start();
    ASSERT_NE(first.window, nullptr);
    RECT before{};
    GetWindowRect(first.window, &before);
    const std::wstring width_before = WindowTextW(ChildWindows(first.window)[3]);

    programs_.push_back(StartProgram());
    auto& second = programs_.back();
    EXPECT_EQ(second.window, nullptr);
    EXPECT_EQ(WaitForExit(second), 0u);

    EXPECT_EQ(TopLevelWindowsTitled("Kelvorin"), std::vector<HWND>{programs_.front().window});
    RECT after{};
    GetWindowRect(programs_.front().window, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(WindowTextW(ChildWindows(programs_.front().window)[3]), width_before);
    EXPECT_EQ(WaitForExit(programs_.front(), 0), STILL_ACTIVE);
}

// Only this program's own window, of its class, stops a second start: a title
// alone may be another program's, like Explorer's for a folder of that name.
TEST_F(ProgramTest, OnlyAWindowOfThisProgramsClassPreventsTheStart)
{
    const struct {
        const char* what;
        const char* class_name;
        const char* title;
        bool starts;
    } cases[] = {
        {"an Explorer folder window titled Kelvorin", "CabinetWClass", "Kelvorin", true},
        {"another program's window titled KELVORIN", "SomeoneElsesWindow", "KELVORIN", true},
        {"a MainWindow titled KELVORIN", "MainWindow", "KELVORIN", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = c.class_name;
        RegisterClassA(&window_class);
        HWND other = CreateWindowExA(0, c.class_name, c.title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                     nullptr, window_class.hInstance, nullptr);
        ASSERT_NE(other, nullptr);

        programs_.push_back(StartProgram());
        RunningProgram& program = programs_.back();
        if (c.starts) {
            EXPECT_NE(program.window, nullptr) << "the window did not appear";
            EXPECT_EQ(WaitForExit(program, 0), STILL_ACTIVE);
        } else {
            EXPECT_EQ(program.window, nullptr);
            EXPECT_EQ(WaitForExit(program), 0u);
            EXPECT_EQ(TopLevelWindowsTitled("Kelvorin"), std::vector<HWND>{other});
        }
        EndProgram(program);
        DestroyWindow(other);
        UnregisterClassA(c.class_name, window_class.hInstance);
    }
}

// A display at 144 dots per inch, as players with a large display set it in
// winecfg. Kelvorin is not DPI-aware, so the system lays its window out and
// draws it at 96 and shows it scaled by 1.5. This process is made DPI-aware
// so that it sees the screen in the display's own pixels, as the player
// does; otherwise the system would hand it scaled coordinates too.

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

int Width(const RECT& rect)
{
    return rect.right - rect.left;
}

int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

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
    if (TestDisplay() == "1600x900") {
        EXPECT_EQ(rect.left, 575);
        EXPECT_EQ(rect.top, 345);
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
    if (TestDisplay() == "1600x900") {
        EXPECT_EQ(display.width, "1600");
        EXPECT_EQ(display.height, "900");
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
