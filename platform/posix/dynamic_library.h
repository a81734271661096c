// A shared library loaded for as long as a caller needs it. Libraries used
// once (the font lookup at start-up, the power-off request at the end) are
// loaded that way so that they take no memory for the rest of the run.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DynamicLibrary {
public:
    // Throws LibraryError naming the library when it cannot be loaded.
    explicit DynamicLibrary(const char* soname);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The function `name` with the type its header declares, for example
    // Function<decltype(sd_bus_call)>("sd_bus_call"). Throws LibraryError
    // when the library has no such symbol.
    template <typename F>
    F* Function(const char* name) const {
        return reinterpret_cast<F*>(Symbol(name));
    }

    // The file the loader mapped; empty when it cannot tell.
    std::string Path() const;

private:
    void* Symbol(const char* name) const;

    const char* soname_;
    void* handle_;
    std::string path_;
};

// Whether the library the loader mapped from `path` came through
// DynamicLibrary and nothing holds it now. One still mapped then is kept only
// by its own choice (libsystemd is linked NODELETE from Debian trixie on).
bool LetGo(const char* path);

}  // namespace platform
