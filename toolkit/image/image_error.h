// Raised when a picture's bytes cannot be decoded. The message is one line,
// ready for the standard error box.
#pragma once

#include <stdexcept>

namespace toolkit {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace toolkit
