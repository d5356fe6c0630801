// The running window's class icons, which the taskbar and Alt+Tab show: the
// program's own icon, large and small.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "class_icons.h"
#include "program_path.h"
#include "resource_ids.h"
#include "window_fixture.h"

namespace {

struct CloseHandleDeleter {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseHandleDeleter>;

// The class icons of the program's window, drawn on its own thread by
// class_icon_reader.dll; null when the reader could not be set up.
std::unique_ptr<ClassIconPictures> ReadClassIcons(HWND window)
{
    const std::string name = ClassIconsMemoryName(GetCurrentProcessId());
    const ScopedHandle memory(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ClassIconPictures), name.c_str()));
    HMODULE reader = LoadLibraryA("class_icon_reader.dll");
    const auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(reader, "ReadClassIcons")));
    if (memory == nullptr || hook == nullptr)
        return nullptr;
    HHOOK hooked = SetWindowsHookExA(WH_CALLWNDPROC, hook, reader, GetWindowThreadProcessId(window, nullptr));
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, ReadClassIconsMessage(), GetCurrentProcessId(), 0, SMTO_ABORTIFHUNG, 5000, &answer);
    UnhookWindowsHookEx(hooked);
    FreeLibrary(reader);

    auto pictures = std::make_unique<ClassIconPictures>();
    const void* view = MapViewOfFile(memory.get(), FILE_MAP_READ, 0, 0, sizeof(ClassIconPictures));
    if (view == nullptr)
        return nullptr;
    *pictures = *static_cast<const ClassIconPictures*>(view);
    UnmapViewOfFile(view);
    return pictures;
}

// How many pixels of two pictures of one size differ, over either background.
int DifferentPixels(const IconPicture& seen, const IconPicture& expected)
{
    int different = 0;
    for (int i = 0; i < expected.size * expected.size; ++i)
        different += seen.over_black[i] != expected.over_black[i] || seen.over_white[i] != expected.over_white[i];
    return different;
}

using ClassIconTest = ProgramTest;

TEST_F(ClassIconTest, LargeAndSmallAreTheProgramsOwnIcon)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::unique_ptr<ClassIconPictures> shown = ReadClassIcons(program.window);
    ASSERT_NE(shown, nullptr) << "class_icon_reader.dll could not be set up";

    // The icon group in the program file, at the sizes the system asks for.
    HMODULE file = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    const struct {
        const char* what;
        const IconPicture& seen;
        int size;
    } icons[] = {
        {"large icon", shown->large, GetSystemMetrics(SM_CXICON)},
        {"small icon", shown->small, GetSystemMetrics(SM_CXSMICON)},
    };
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.what);
        auto* own = static_cast<HICON>(LoadImageA(file, kProgramIcon, IMAGE_ICON, icon.size, icon.size, 0));
        ASSERT_NE(own, nullptr);
        const IconPicture expected = DrawIconPicture(own);
        DestroyIcon(own);
        ASSERT_EQ(expected.size, icon.size);
        EXPECT_EQ(icon.seen.size, icon.size) << (icon.seen.size == 0 ? "the class has none" : "");
        if (icon.seen.size == icon.size) {
            EXPECT_EQ(DifferentPixels(icon.seen, expected), 0) << "of " << icon.size * icon.size << " pixels";
        }
    }
    FreeLibrary(file);
}

}  // namespace
