#include "program_path.h"

#include <windows.h>

std::string ProgramPath()
{
    char path[MAX_PATH];
    std::string own(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    own.erase(own.find_last_of('\\'));  // the test's folder
    own.erase(own.find_last_of('\\') + 1);  // the build folder
    return own + "Kelvorin.exe";
}
