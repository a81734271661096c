/*
 * Returns unused C runtime heap memory to Windows.
 */
#include "platform/freed_memory.h"

#include <malloc.h>

namespace platform {

// A failure of _heapmin goes unreported.
void ReleaseFreedMemory() { _heapmin(); }

}  // namespace platform
