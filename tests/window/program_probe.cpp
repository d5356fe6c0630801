// program_probe.dll: the hooks that the window tests set on the program's
// window thread (program_probe.h).

#include "program_probe.h"

namespace {

// The shared memory of this name, mapped for writing while it lives; null
// when the test has made none.
class SharedView {
public:
    SharedView(const std::string& name, size_t size)
        : memory_(OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str())),
          view_(memory_ != nullptr ? MapViewOfFile(memory_, FILE_MAP_WRITE, 0, 0, size) : nullptr)
    {
    }
    ~SharedView()
    {
        if (view_ != nullptr)
            UnmapViewOfFile(view_);
        if (memory_ != nullptr)
            CloseHandle(memory_);
    }
    SharedView(const SharedView&) = delete;
    SharedView& operator=(const SharedView&) = delete;

    template <typename T>
    T* As() const
    {
        return static_cast<T*>(view_);
    }

private:
    HANDLE memory_;
    void* view_;
};

ClassCursor CursorOf(HWND window)
{
    auto* const cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(window, GCLP_HCURSOR));
    if (cursor == nullptr)
        return ClassCursor::None;
    // The system's shared arrow: the same handle for every load in this process.
    return cursor == LoadCursorA(nullptr, IDC_ARROW) ? ClassCursor::SystemArrow : ClassCursor::Another;
}

// Counts into the shared memory of the program's message counts.
void Count(LONG MessageCounts::*counter)
{
    const SharedView shared(MessageCountsMemoryName(GetCurrentProcessId()), sizeof(MessageCounts));
    if (auto* counts = shared.As<MessageCounts>())
        InterlockedIncrement(&(counts->*counter));
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ReadClassLook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent.message == ReadClassLookMessage()) {
        const SharedView shared(ClassLookMemoryName(GetCurrentProcessId()), sizeof(ClassLook));
        if (auto* look = shared.As<ClassLook>()) {
            look->large = DrawIconPicture(reinterpret_cast<HICON>(GetClassLongPtrA(sent.hwnd, GCLP_HICON)));
            look->small = DrawIconPicture(reinterpret_cast<HICON>(GetClassLongPtrA(sent.hwnd, GCLP_HICONSM)));
            look->cursor = CursorOf(sent.hwnd);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Sees the messages that the program sends its own window too, which no
// other process can.
extern "C" __declspec(dllexport) LRESULT CALLBACK CountMoveRequests(int code, WPARAM wParam, LPARAM lParam)
{
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent.message == WM_NCLBUTTONDOWN && sent.wParam == HTCAPTION)
        Count(&MessageCounts::move_requests);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Sees every message taken from the queue, by the program's loop or by one
// of the system's own, such as a move's.
extern "C" __declspec(dllexport) LRESULT CALLBACK CountLeftReleases(int code, WPARAM wParam, LPARAM lParam)
{
    const auto& taken = *reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && taken.message == WM_LBUTTONUP)
        Count(&MessageCounts::left_releases);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
