#pragma once

#include <string>

// The full Windows path of build/Kelvorin.exe, found from this test's own
// location (build/tests/).
std::string ProgramPath();
