// The system's own Windows directory. Kept in its own library
// (vespra_windows_directory_win32) so that tests link a private directory
// instead and never touch the real one.
#include "platform/windows_directory.h"

#include <windows.h>

namespace platform {

unsigned GetWindowsDirectoryA(char* buffer, unsigned size) { return ::GetWindowsDirectoryA(buffer, size); }

}  // namespace platform
