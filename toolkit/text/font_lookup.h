// Where the sans-serif face of toolkit/config.h lies, as fontconfig finds it.
#pragma once

#include <optional>
#include <string>

namespace toolkit {

struct FaceFiles {
    std::string Regular;
    std::string Bold;
};

// Asks fontconfig and remembers its answer for the next start. Throws
// FontError when the face is not installed. fontconfig is loaded for the
// lookup only: its configuration, caches and code are not needed again.
FaceFiles FindFaceFiles();

// What FindFaceFiles answered last time, when it is remembered. Loading
// fontconfig's configuration takes longer than everything else the program
// does to start, so a start tries these files first and asks again only when
// they are not the face any more.
std::optional<FaceFiles> RememberedFaceFiles();

}  // namespace toolkit
