// The program itself, the same on every system: the window and its countdown,
// until the user or the system ends it. Returns the exit status.
#pragma once

namespace app {

int RunVespra();

}  // namespace app
