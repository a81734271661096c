/*
 * Reports a failure on stderr once per object; later reasons are dropped unseen.
 */
#include "platform/posix/complaint.h"

#include <cstdio>

namespace platform::posix {

void Complaint::Once(const std::string& reason) {
    if (said_) return;
    said_ = true;
    std::fprintf(stderr, "vespra: %s: %s\n", what_, reason.c_str());
}

}  // namespace platform::posix
