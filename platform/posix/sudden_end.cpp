/*
 * Keeps one process-wide list of plain functions, which AtSuddenEnd fills and SuddenEnd empties.
 */
#include "platform/posix/sudden_end.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform::posix {

namespace {

std::vector<void (*)()>& Actions() {
    static std::vector<void (*)()> actions;
    return actions;
}

}  // namespace

void AtSuddenEnd(void (*action)()) {
    auto& actions = Actions();
    if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(action);
}

void SuddenEnd() {
    // Emptied before the first action runs, so an action that calls SuddenEnd again repeats
    // nothing.
    const std::vector<void (*)()> actions = std::exchange(Actions(), {});
    for (auto action = actions.rbegin(); action != actions.rend(); ++action) (*action)();
}

}  // namespace platform::posix
