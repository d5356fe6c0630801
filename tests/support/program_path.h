// Where the tests find build/Kelvorin.exe.
#pragma once

#include <string>

// The full Windows path of build/Kelvorin.exe, found from this test's own
// location (build/tests/). Wide, as every function it is handed to: a clone's
// path may hold letters that the system's code page has not.
std::wstring ProgramPath();
