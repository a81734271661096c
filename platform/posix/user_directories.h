// The per-user directories of the XDG base directory rules.
#pragma once

#include <optional>
#include <string>

namespace platform {

// $XDG_CONFIG_HOME when it is an absolute path, otherwise $HOME/.config; with
// HOME unset, the home directory of the password database stands for it.
std::optional<std::string> UserConfigDirectory();
// $XDG_CACHE_HOME when it is an absolute path, otherwise $HOME/.cache.
std::optional<std::string> UserCacheDirectory();

}  // namespace platform
