// Kelvorin: shows and changes the game's screen resolution in one small,
// borderless window.

#include <windows.h>

#include <commctrl.h>

#include "field_commands.h"
#include "resource_ids.h"

namespace {

// Together they mark a running copy: a title alone is any window's, such as
// Explorer's for a folder named Kelvorin.
constexpr char kTitle[] = "Kelvorin";
constexpr char kClassName[] = "MainWindow";
constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = 140;
constexpr int kCornerEllipse = 25;
constexpr DWORD kFrameStyles = WS_BORDER | WS_DLGFRAME | WS_THICKFRAME;
constexpr COLORREF kCaptionColour = RGB(255, 255, 255);
constexpr COLORREF kCreditColour = RGB(0, 0, 200);

HWND hWnd;
HWND Button1;  // Apply
HWND Button2;  // Auto
HWND Button3;  // Exit
HWND Edit1;    // width
HWND Edit2;    // height
HWND Static1;  // credit

// The window's controls in creation order. Captions are UTF-16 and go
// through the wide functions, so they read correctly whatever the system's
// code page; the two fields are single-byte edits that start with the
// registry's values.
struct Control {
    const wchar_t* class_name;
    const wchar_t* caption;  // null for a field
    ValueText FieldTexts::*field_text;
    DWORD style;
    int x, y, width, height;
    HWND* handle;
};

constexpr DWORD kFieldStyle = ES_NUMBER | ES_CENTER;

constexpr Control kControls[] = {
    {L"button", L"Применить", nullptr, 0, 20, 70, 80, 30, &Button1},
    {L"button", L"Авто", nullptr, 0, 110, 70, 80, 30, &Button2},
    {L"button", L"Выйти", nullptr, 0, 200, 70, 80, 30, &Button3},
    {nullptr, nullptr, &FieldTexts::width, kFieldStyle, 20, 40, 120, 16, &Edit1},
    {nullptr, nullptr, &FieldTexts::height, kFieldStyle, 160, 40, 120, 16, &Edit2},
    // Out to the window's edge, so the credit fits on one line in the system
    // font of Windows and Wine alike; the rounding is below it there.
    {L"static", L"by Tolvane", nullptr, 0, 220, 110, 80, 20, &Static1},
    {L"static", L"Ширина :", nullptr, 0, 20, 10, 60, 20, nullptr},
    {L"static", L"Высота :", nullptr, 0, 160, 10, 60, 20, nullptr},
};

// The commands' view of the two fields and the display.
struct WindowPanel final : Panel {
    static HWND FieldWindow(Field field) { return field == Field::Width ? Edit1 : Edit2; }

    void ReadField(Field field, FieldText& text) override
    {
        text[0] = '\0';
        GetWindowTextA(FieldWindow(field), text, sizeof text);
    }
    void WriteField(Field field, const char* text) override { SetWindowTextA(FieldWindow(field), text); }
    Resolution DisplaySize() override { return PrimaryDisplaySize(); }
};

void CreateControls(HINSTANCE instance, const FieldTexts& texts)
{
    for (const Control& control : kControls) {
        const DWORD style = WS_CHILD | WS_VISIBLE | control.style;
        HWND created;
        if (control.field_text != nullptr) {
            created = CreateWindowExA(0, "edit", (texts.*control.field_text).chars, style, control.x, control.y,
                                      control.width, control.height, hWnd, nullptr, instance, nullptr);
        } else {
            created = CreateWindowExW(0, control.class_name, control.caption, style, control.x, control.y,
                                      control.width, control.height, hWnd, nullptr, instance, nullptr);
        }
        if (control.handle != nullptr)
            *control.handle = created;
    }
}

LRESULT OnControlColour(HDC dc, HWND control, UINT message)
{
    if (message == WM_CTLCOLORSTATIC)
        SetTextColor(dc, control == Static1 ? kCreditColour : kCaptionColour);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void OnCommand(WPARAM wParam, HWND control)
{
    WindowPanel panel;
    if (control == Button1)
        ApplyCommand(panel);
    if (control == Button2)
        AutoCommand(panel);
    // Select the whole text on focus, once the edit has finished its own
    // focus handling: so typing replaces the old value.
    if ((control == Edit1 || control == Edit2) && wParam == MAKEWPARAM(0, EN_SETFOCUS))
        PostMessageA(control, EM_SETSEL, 0, -1);
    if (control == Button3)
        PostQuitMessage(0);
}

// Whether the logical left button is still held. The queue's state says
// down for a tap too, so ask for the physical state now; with swapped buttons
// the logical left one is the physical right. Wine answers that from a cache
// for up to 50 ms and can miss a press just made, so an "up" counts only once
// the release has reached the queue.
bool LeftButtonStillDown(HWND window)
{
    const int left = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (GetAsyncKeyState(left) & 0x8000)
        return true;
    MSG release;
    return !PeekMessageA(&release, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE);
}

// A press on the surface drags the window, as if on a caption. Only while the
// button is still down: under a window manager Wine hands the move to it, and
// one started after the release leaves the window stuck to the pointer.
void OnSurfacePress(HWND window)
{
    if (LeftButtonStillDown(window))
        SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

}  // namespace

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message);
    case WM_LBUTTONDOWN:
        OnSurfacePress(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        OnCommand(wParam, reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/)
{
    if (FindWindowA(kClassName, kTitle) != nullptr)
        return 0;

    WNDCLASSA window_class{};
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = instance;
    // The program's own icon, for the taskbar and Alt+Tab.
    window_class.hIcon = LoadIconA(instance, kProgramIcon);
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground =
        CreatePatternBrush(LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_BACKGROUND)));
    window_class.lpszClassName = kClassName;
    // With no class or no window (under Wine with no display, say) the loop
    // below would wait forever for messages that never come: end instead.
    if (RegisterClassA(&window_class) == 0)
        return 1;

    // Created hidden and shown once borderless and rounded: a window manager
    // decorates a window by the style it has when first mapped, and some never
    // take the title bar away again.
    hWnd = CreateWindowExA(0, kClassName, kTitle, WS_POPUPWINDOW | WS_DLGFRAME,
                           (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2,
                           (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2, kWindowWidth, kWindowHeight,
                           nullptr, nullptr, instance, nullptr);
    if (hWnd == nullptr)
        return 1;
    const auto style = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE));
    SetWindowLongA(hWnd, GWL_STYLE, static_cast<LONG>(style & ~kFrameStyles));
    SetWindowRgn(hWnd, CreateRoundRectRgn(0, 0, kWindowWidth, kWindowHeight, kCornerEllipse, kCornerEllipse),
                 TRUE);
    ShowWindow(hWnd, SW_SHOW);

    // The manifest's version 6 button, edit and static classes are
    // comctl32.dll's: Windows XP makes them only once it is loaded, and
    // creates none of these controls before. The call has the program
    // import it; later Windows and Wine load it themselves.
    InitCommonControls();
    CreateControls(instance, InitialTexts());

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
