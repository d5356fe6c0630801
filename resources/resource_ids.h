#pragma once

// Shared by the resource script and the code that loads the resources.
#define IDB_BACKGROUND 2

#ifndef RC_INVOKED
// The icon group is named by a string; the script spells it "A ICON".
inline constexpr char kProgramIcon[] = "A";
#endif
