// What must still happen when the program ends without its destructors: a
// terminating signal about to be raised again, a lost display. Each action is
// best effort and runs at most once.
#pragma once

namespace platform::posix {

// Adds `action` to what SuddenEnd runs; an action added twice runs once.
void AtSuddenEnd(void (*action)());
// Runs the actions, latest added first, and forgets them.
void SuddenEnd();

}  // namespace platform::posix
