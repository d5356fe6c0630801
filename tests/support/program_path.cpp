// Where the tests find build/Kelvorin.exe: beside their own folder.

#include "program_path.h"

#include <windows.h>

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH];
    std::wstring own(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    own.erase(own.find_last_of(L'\\'));  // the test's folder
    own.erase(own.find_last_of(L'\\') + 1);  // the build folder
    return own + L"Kelvorin.exe";
}
