// The log of a test's child process is kept, and named on stderr, when the
// test has failed; otherwise it is removed, so passing runs leave nothing in
// the temporary directory. Include before any X header: gtest clashes with
// Xlib's macros.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace testing_support {

inline void KeepLogOnlyOnFailure(const std::filesystem::path& log) {
    std::error_code ignored;
    if (!testing::Test::HasFailure()) {
        std::filesystem::remove(log, ignored);
    } else if (std::filesystem::exists(log, ignored)) {
        std::cerr << "kept for the failure: " << log.string() << "\n";
    }
}

}  // namespace testing_support
