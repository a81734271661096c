/*
 * Serves resource bytes from a map that fills on demand: Find looks there first and, on a miss,
 * reads the file through Original and keeps it. Replace plants bytes ahead of that lookup.
 * RestoreAll empties the map, so the next Find reads the disk again.
 */
#include "tests/robustness/damaged_resources.h"

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "resources/resources.h"

namespace damaged_resources {

namespace {

std::map<std::string, Bytes>& Served() {
    static std::map<std::string, Bytes> served;
    return served;
}

}  // namespace

Bytes Original(const std::string& name) {
    std::ifstream in(std::string(VESPRA_RESOURCE_DIR) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("no resource file " + name);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Replace(const std::string& name, Bytes bytes) { Served()[name] = std::move(bytes); }

void RestoreAll() { Served().clear(); }

}  // namespace damaged_resources

namespace resources {

// The span points into the stored vector, so it must not be used after RestoreAll or a Replace of
// that name.
std::span<const std::uint8_t> Find(std::string_view name) {
    auto& served = damaged_resources::Served();
    const std::string key(name);
    auto it = served.find(key);
    if (it == served.end()) {
        try {
            it = served.emplace(key, damaged_resources::Original(key)).first;
        } catch (const std::runtime_error&) {
            return {};
        }
    }
    return it->second;
}

}  // namespace resources
