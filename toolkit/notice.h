// Thrown from a handler like any error, but for a state rather than a
// failure: its box carries the information sign.
#pragma once

#include <stdexcept>

namespace toolkit {

class Notice : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace toolkit
