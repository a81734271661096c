// The two questions a program is asked from a terminal: --help and
// --version, spelt exactly so. The first of them among the arguments is
// answered; anything else is not a question to the program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The text to print for `arguments` (without the program's name), or nothing
// when they ask neither question and the program should start.
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments);

}  // namespace app
