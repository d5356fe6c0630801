#pragma once

// program_probe.dll: a hook that the window tests set on the program's
// window thread, to read what only the program's own process sees: Wine
// keeps an icon's pictures in the process that made it and answers no
// other process about a class's icons or cursor. The hook writes into
// shared memory named after the program's process id.

#include <windows.h>

#include <ostream>
#include <string>

#include "class_icons.h"

enum class ClassCursor : LONG { NotRead, None, SystemArrow, Another };

inline void PrintTo(ClassCursor cursor, std::ostream* out)
{
    static const char* const names[] = {"not read", "none", "the system's arrow", "another cursor"};
    *out << names[static_cast<int>(cursor)];
}

// The window class's icons, large and small, and its cursor.
struct ClassLook {
    IconPicture large, small;
    ClassCursor cursor = ClassCursor::NotRead;
};

// Sent to the window: the ReadClassLook hook then writes the class's look
// into the shared memory of this name.
inline UINT ReadClassLookMessage()
{
    return RegisterWindowMessageA("Kelvorin: read the class look");
}

inline std::string ClassLookMemoryName(DWORD program_process)
{
    return "Kelvorin class look " + std::to_string(program_process);
}
