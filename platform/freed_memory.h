// Start-up frees much more than the program keeps (the font lookup, the
// picture decoding); this hands the free pages back to the system before the
// long wait instead of keeping them for the whole run.
#pragma once

namespace platform {

void ReleaseFreedMemory();

}  // namespace platform
