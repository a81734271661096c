// A stand-in for the embedded resources (it defines resources::Find in the
// picture test's executable, so the real table is not linked): the program's
// own files, read from the source tree, any one of which a test can replace
// with damaged bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace damaged_resources {

using Bytes = std::vector<std::uint8_t>;

// The bytes of the committed file resources/<name>.
Bytes Original(const std::string& name);

// From now on Find(name) gives `bytes`; an empty vector is a missing file.
void Replace(const std::string& name, Bytes bytes);

// Every resource is its original again.
void RestoreAll();

}  // namespace damaged_resources
