// The running window's class: its icons, which the taskbar and Alt+Tab
// show, the program's own icon large and small; and its cursor, which shows
// over the window's surface.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "program_path.h"
#include "program_probe.h"
#include "resource_ids.h"
#include "fixture.h"

namespace {

struct CloseHandleDeleter {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseHandleDeleter>;

// The class icons and cursor of the program's window, read on its own
// thread by program_probe.dll; null when the probe could not be set up.
std::unique_ptr<ClassLook> ReadClassLook(const RunningProgram& program)
{
    const std::string name = ClassLookMemoryName(program.process.dwProcessId);
    const ScopedHandle memory(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ClassLook), name.c_str()));
    HMODULE probe = LoadLibraryW(L"program_probe.dll");
    const auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, "ReadClassLook")));
    if (memory == nullptr || hook == nullptr)
        return nullptr;
    HHOOK hooked = SetWindowsHookExA(WH_CALLWNDPROC, hook, probe, GetWindowThreadProcessId(program.window, nullptr));
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(program.window, ReadClassLookMessage(), 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    UnhookWindowsHookEx(hooked);
    FreeLibrary(probe);

    auto look = std::make_unique<ClassLook>();
    const void* view = MapViewOfFile(memory.get(), FILE_MAP_READ, 0, 0, sizeof(ClassLook));
    if (view == nullptr)
        return nullptr;
    *look = *static_cast<const ClassLook*>(view);
    UnmapViewOfFile(view);
    return look;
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
    const std::unique_ptr<ClassLook> shown = ReadClassLook(program);
    ASSERT_NE(shown, nullptr) << "program_probe.dll could not be set up";

    // The icon group in the program file, at the sizes the system asks for.
    HMODULE file = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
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

using ClassCursorTest = ProgramTest;

// The window's surface has no cursor of its own but the class's: without
// one, the pointer vanishes over it.
TEST_F(ClassCursorTest, IsTheSystemsArrow)
{
    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    const std::unique_ptr<ClassLook> class_look = ReadClassLook(program);
    ASSERT_NE(class_look, nullptr) << "program_probe.dll could not be set up";
    EXPECT_EQ(class_look->cursor, ClassCursor::SystemArrow);
}

}  // namespace
