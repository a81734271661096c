// The failures of the storage layer, as exceptions whose messages are the
// texts the standard error box shows.
#pragma once

#include <stdexcept>
#include <string>

namespace storage {

// A text that is not integer text.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file operation that failed with a Windows error code.
class InOutError : public std::runtime_error {
public:
    explicit InOutError(int errorCode);
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// The message for a Windows error code: "File access denied" for 5,
// "I/O error 112" for a code without a text of its own.
std::string InOutErrorText(int errorCode);

}  // namespace storage
