// The one line on stderr a desktop service that fails may cost, once a run
// for each: the countdown goes on without it, and a log would only repeat.
#pragma once

#include <string>

namespace platform::posix {

class Complaint {
public:
    explicit Complaint(const char* what) : what_(what) {}
    // Writes "vespra: <what>: <reason>" the first time only.
    void Once(const std::string& reason);

private:
    const char* what_;
    bool said_ = false;
};

}  // namespace platform::posix
