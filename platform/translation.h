// The texts the program shows outside its window (the warning before the
// power-off) in the user's language. English is the source text; po/ holds
// the translations: gettext's catalogues on Linux, the same texts compiled
// in on Windows, chosen by the user's UI language.
#pragma once

#include <string>

namespace platform {

// `english` in the user's language, or `english` itself when there is no
// translation for it.
std::string Translated(const std::string& english);

}  // namespace platform
