// A library whose loading lasts until the test lets it end: its constructor
// says it has begun on one descriptor and waits (5 s at most) for a byte on
// another, both named by VESPRA_SLOW_LIBRARY_FDS ("began,go"). Meanwhile the
// process's loader is busy, and every other dlopen waits behind it.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void WaitToBeLetGo() {
    const char* fds = std::getenv("VESPRA_SLOW_LIBRARY_FDS");
    int began = -1;
    int go = -1;
    if (fds == nullptr || std::sscanf(fds, "%d,%d", &began, &go) != 2) return;
    const char byte = 1;
    if (write(began, &byte, 1) != 1) return;
    pollfd wanted{go, POLLIN, 0};
    poll(&wanted, 1, 5000);
}

}  // namespace
