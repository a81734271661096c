// The start-time file: Vespra.ini in the directory GetWindowsDirectoryA
// reports, six characters HHMMSS and no line end. This layer owns reading it
// at start, writing it when a new time is accepted, and the errors of both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/errors.h"

namespace storage {

struct StoredStartTime {
    // The three pieces exactly as read, for the time fields.
    std::string Hours;
    std::string Minutes;
    std::string Seconds;
    std::int32_t TotalSeconds = 0;
};

// hours * 3600 + minutes * 60 + seconds, wrapping at 32 bits.
std::int32_t TotalSeconds(std::int32_t hours, std::int32_t minutes, std::int32_t seconds);

// The stored start time, or nothing when there is no usable file (missing,
// unreadable, a piece that is not integer text, or no directory at all).
// Never throws.
std::optional<StoredStartTime> LoadStartTime(const char* windowsDir);

// Makes the file hold hours, minutes and seconds one after the other. Throws
// InOutError; a failed store leaves the previous file as it was.
void StoreStartTime(const char* windowsDir, std::string_view hours, std::string_view minutes,
                    std::string_view seconds);

}  // namespace storage
