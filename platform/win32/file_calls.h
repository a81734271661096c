// The file calls whose failure the store must survive, as a table a test can
// swap: a rename that Windows refuses (as across a virtualized and a real
// copy of a file under C:\Windows) is met by writing in place.
#pragma once

#include <windows.h>

namespace platform {

struct FileCalls {
    decltype(&::MoveFileExA) MoveFileExA;
};

// The table the store goes through; the real calls unless a test has
// replaced entries.
FileCalls& ActiveFileCalls();

}  // namespace platform
