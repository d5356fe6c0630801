// class_icon_reader.dll: the hook that draws the window class's icons inside
// the program (class_icons.h).

#include "class_icons.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK ReadClassIcons(int code, WPARAM wParam, LPARAM lParam)
{
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent.message == ReadClassIconsMessage()) {
        const std::string name = ClassIconsMemoryName(static_cast<DWORD>(sent.wParam));
        HANDLE memory = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
        void* view = memory != nullptr ? MapViewOfFile(memory, FILE_MAP_WRITE, 0, 0, sizeof(ClassIconPictures)) : nullptr;
        if (view != nullptr) {
            auto& pictures = *static_cast<ClassIconPictures*>(view);
            pictures.large = DrawIconPicture(reinterpret_cast<HICON>(GetClassLongPtrA(sent.hwnd, GCLP_HICON)));
            pictures.small = DrawIconPicture(reinterpret_cast<HICON>(GetClassLongPtrA(sent.hwnd, GCLP_HICONSM)));
            UnmapViewOfFile(view);
        }
        if (memory != nullptr)
            CloseHandle(memory);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
